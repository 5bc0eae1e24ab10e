#include "BenchmarkSample.h"

#include <fstream>
#include <iterator>

std::optional<BenchmarkSample> BenchmarkSample::load(std::string name, const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad() || bytes.empty())
        return std::nullopt;
    return BenchmarkSample(std::move(name), std::move(bytes));
}
