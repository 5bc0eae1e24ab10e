// Decoding and encoding speed of our JSON codec and of three peers, on the standard benchmark
// files and on a typical ad reply. Every case counts the bytes of the input file as processed, so
// throughputs of the same file compare as inverse times. Ends with the table of ratios and the
// memory that a decoded document holds, ours next to RapidJSON's.
#include "BenchmarkSample.h"
#include "RatioReporter.h"

#include "platform/foundation/NSException.h"
#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <simdjson.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <malloc.h>
#include <memory>
#include <unistd.h>

namespace {

constexpr double minimumSecondsPerCase = 0.2;

void countBytes(benchmark::State& state, const BenchmarkSample& sample) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample.size()));
}

void decodeOurs(benchmark::State& state, const BenchmarkSample& sample) {
    const Value data = Value::data(sample.bytes());
    auto deserializer = CJSONDeserializer::deserializer();
    if (!deserializer->deserializeAsDictionary(data)) {
        state.SkipWithError("does not decode");
        return;
    }
    for (auto _ : state) {
        Value tree = deserializer->deserializeAsDictionary(data);
        benchmark::DoNotOptimize(tree);
    }
    countBytes(state, sample);
}

void encodeOurs(benchmark::State& state, const BenchmarkSample& sample) {
    const Value tree =
        CJSONDeserializer::deserializer()->deserializeAsDictionary(Value::data(sample.bytes()));
    auto serializer = CJSONSerializer::serializer();
    try {
        serializer->serializeObject(tree);
    } catch (const NSException& exception) {
        state.SkipWithError(exception.what());
        return;
    }
    for (auto _ : state) {
        std::string text = serializer->serializeObject(tree);
        benchmark::DoNotOptimize(text.data());
    }
    countBytes(state, sample);
}

void decodeRapidJSON(benchmark::State& state, const BenchmarkSample& sample) {
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(sample.chars(), sample.size());
        if (document.HasParseError()) {
            state.SkipWithError("does not decode");
            break;
        }
        benchmark::DoNotOptimize(document);
    }
    countBytes(state, sample);
}

void encodeRapidJSON(benchmark::State& state, const BenchmarkSample& sample) {
    rapidjson::Document document;
    if (document.Parse(sample.chars(), sample.size()).HasParseError()) {
        state.SkipWithError("does not decode");
        return;
    }
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    countBytes(state, sample);
}

void decodeNlohmann(benchmark::State& state, const BenchmarkSample& sample) {
    for (auto _ : state) {
        nlohmann::json document =
            nlohmann::json::parse(sample.bytes().begin(), sample.bytes().end(), nullptr, false);
        if (document.is_discarded()) {
            state.SkipWithError("does not decode");
            break;
        }
        benchmark::DoNotOptimize(document);
    }
    countBytes(state, sample);
}

void encodeNlohmann(benchmark::State& state, const BenchmarkSample& sample) {
    const nlohmann::json document =
        nlohmann::json::parse(sample.bytes().begin(), sample.bytes().end(), nullptr, false);
    if (document.is_discarded()) {
        state.SkipWithError("does not decode");
        return;
    }
    for (auto _ : state) {
        std::string text = document.dump();
        benchmark::DoNotOptimize(text.data());
    }
    countBytes(state, sample);
}

// The parser is kept across iterations, as the library means it to be used: it reuses its buffers.
void decodeSimdjson(benchmark::State& state, const BenchmarkSample& sample) {
    const simdjson::padded_string padded(sample.chars(), sample.size());
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element document;
        if (parser.parse(padded).get(document) != simdjson::SUCCESS) {
            state.SkipWithError("does not decode");
            break;
        }
        benchmark::DoNotOptimize(document);
    }
    countBytes(state, sample);
}

void encodeSimdjson(benchmark::State& state, const BenchmarkSample& sample) {
    const simdjson::padded_string padded(sample.chars(), sample.size());
    simdjson::dom::parser parser;
    simdjson::dom::element document;
    if (parser.parse(padded).get(document) != simdjson::SUCCESS) {
        state.SkipWithError("does not decode");
        return;
    }
    for (auto _ : state) {
        std::string text = simdjson::to_string(document);
        benchmark::DoNotOptimize(text.data());
    }
    countBytes(state, sample);
}

// Bytes the allocator has handed out and not taken back, mapped blocks included: what a document
// holds, with the allocator's own overhead, whoever allocates it (RapidJSON's pool takes its
// blocks from malloc too).
std::size_t bytesInUse() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

template <typename Decode> std::size_t documentBytes(Decode decode) {
    const std::size_t before = bytesInUse();
    auto document = decode();
    const std::size_t after = bytesInUse();
    benchmark::DoNotOptimize(document);
    return after > before ? after - before : 0;
}

void printDocumentMemory(std::ostream& out,
                         const std::vector<std::shared_ptr<const BenchmarkSample>>& samples) {
    out << "\nMemory of a decoded document, KiB (allocated while it is held)\n";
    out << "file           input      ours       rapidjson  ours / rapidjson\n";
    for (const std::shared_ptr<const BenchmarkSample>& sample : samples) {
        const Value data = Value::data(sample->bytes());
        const std::size_t ours =
            documentBytes([&] { return CJSONDeserializer::deserializer()->deserializeAsDictionary(data); });
        const std::size_t rapidjson = documentBytes([&] {
            auto document = std::make_unique<rapidjson::Document>();
            document->Parse(sample->chars(), sample->size());
            return document;
        });
        char line[128];
        std::snprintf(line, sizeof line, "%-15s%-11.1f%-11.1f%-11.1f%.2fx\n", sample->name().c_str(),
                      static_cast<double>(sample->size()) / 1024, static_cast<double>(ours) / 1024,
                      static_cast<double>(rapidjson) / 1024,
                      rapidjson ? static_cast<double>(ours) / static_cast<double>(rapidjson) : 0.0);
        out << line;
    }
}

using Case = void (*)(benchmark::State&, const BenchmarkSample&);

struct Library {
    const char* name;
    Case decode;
    Case encode;
};

const Library libraries[] = {
    {"ours", decodeOurs, encodeOurs},
    {"rapidjson", decodeRapidJSON, encodeRapidJSON},
    {"nlohmann", decodeNlohmann, encodeNlohmann},
    {"simdjson", decodeSimdjson, encodeSimdjson},
};

std::string benchmarkDataDirectory() {
    if (const char* overridden = std::getenv("CLATTERBOX_BENCH_DATA"); overridden && *overridden)
        return overridden;
    return CLATTERBOX_BENCH_DATA_DIR;
}

// Shared, because every case of a file holds it and canada.json alone is 2 MB.
std::vector<std::shared_ptr<const BenchmarkSample>> loadSamples() {
    std::vector<std::shared_ptr<const BenchmarkSample>> samples;
    const std::string directory = benchmarkDataDirectory();
    for (const char* name : {"twitter", "citm_catalog", "canada"}) {
        std::string path = directory + "/" + name + ".json";
        if (auto sample = BenchmarkSample::load(name, path))
            samples.push_back(std::make_shared<const BenchmarkSample>(std::move(*sample)));
        else
            std::cerr << "bench_json: skipping " << name << ": cannot read " << path << "\n";
    }
    if (auto sample = BenchmarkSample::load("ad-reply", CLATTERBOX_AD_REPLY_PATH))
        samples.push_back(std::make_shared<const BenchmarkSample>(std::move(*sample)));
    else
        std::cerr << "bench_json: skipping ad-reply: cannot read " << CLATTERBOX_AD_REPLY_PATH << "\n";
    return samples;
}

void registerCases(const std::vector<std::shared_ptr<const BenchmarkSample>>& samples) {
    for (const std::shared_ptr<const BenchmarkSample>& sample : samples) {
        for (const char* operation : {"decode", "encode"}) {
            for (const Library& library : libraries) {
                Case run = std::string(operation) == "decode" ? library.decode : library.encode;
                std::string name = std::string(operation) + "/" + sample->name() + "/" + library.name;
                benchmark::RegisterBenchmark(name.c_str(),
                                             [run, sample](benchmark::State& state) { run(state, *sample); })
                    ->MinTime(minimumSecondsPerCase)
                    ->Unit(benchmark::kMicrosecond);
            }
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    const std::vector<std::shared_ptr<const BenchmarkSample>> samples = loadSamples();
    registerCases(samples);

    // Colours only on a terminal, so that a saved run reads cleanly.
    auto options = isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                         : benchmark::ConsoleReporter::OO_Tabular;
    RatioReporter reporter("ours", options);
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::vector<std::string> files;
    for (const std::shared_ptr<const BenchmarkSample>& sample : samples)
        files.push_back(sample->name());
    const std::vector<std::string> allFiles = {"twitter", "citm_catalog", "canada", "ad-reply"};
    const std::vector<RatioReporter::Target> targets = {
        {"decode", "rapidjson", allFiles, 1.0},
        {"decode", "nlohmann", {"twitter", "citm_catalog", "canada"}, 3.0},
        {"encode", "rapidjson", allFiles, 1.2},
        {"encode", "nlohmann", allFiles, 2.0},
    };
    reporter.printSummary(std::cout, {"decode", "encode"}, files, {"rapidjson", "nlohmann", "simdjson"},
                          targets);
    printDocumentMemory(std::cout, samples);
    benchmark::Shutdown();
    return 0;
}
