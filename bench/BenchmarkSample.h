#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One JSON file to measure: a short name for the tables and its bytes.
class BenchmarkSample {
public:
    BenchmarkSample(std::string name, std::vector<std::uint8_t> bytes)
        : name_(std::move(name)), bytes_(std::move(bytes)) {}

    // The file's bytes, or nothing when it cannot be read.
    static std::optional<BenchmarkSample> load(std::string name, const std::string& path);

    const std::string& name() const { return name_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    const char* chars() const { return reinterpret_cast<const char*>(bytes_.data()); }
    std::size_t size() const { return bytes_.size(); }

private:
    std::string name_;
    std::vector<std::uint8_t> bytes_;
};
