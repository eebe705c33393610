// The timed loop of the claim generator benchmarks: each iteration starts on
// carrier folders without claim files and fresh run ports, and must generate
// every claim without a message box.
#pragma once

#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>

#include "altapoint/generator_run.h"
#include "platform/registry/registry.h"

namespace qm::bench {

// `run` opens the practice and runs the generator with the ports given;
// `claims` is the number every run must generate. Sets the counter
// claims_per_second.
void TimeGeneratorRuns(benchmark::State& state, const std::filesystem::path& data, reg::Store& settings, int claims,
                       const std::function<altapoint::GeneratorEnd(const altapoint::GeneratorPorts&)>& run);

}  // namespace qm::bench
