// A stand-in for libFuzzer where the compiler has none: runs every seed file
// given on the command line, then random mutations of them (bit flips, byte
// runs, truncations, splices) through the fuzz target until the time is up.
//   probe_fuzz <seconds> <seed files...>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::string Mutate(std::string input, const std::vector<std::string>& seeds, std::mt19937& rng) {
  const int steps = 1 + static_cast<int>(rng() % 4);
  for (int i = 0; i < steps; ++i) {
    const size_t n = input.size();
    switch (rng() % 6) {
      case 0:  // flip bits
        if (n) input[rng() % n] ^= static_cast<char>(1u << (rng() % 8));
        break;
      case 1:  // overwrite a run with one interesting byte
        if (n) {
          static const char kBytes[] = {'\0', '\xFF', '\x7F', '\x80', '\xF1', '\x01'};
          const size_t at = rng() % n, len = std::min<size_t>(n - at, 1 + rng() % 16);
          input.replace(at, len, len, kBytes[rng() % sizeof kBytes]);
        }
        break;
      case 2:  // truncate
        if (n) input.resize(rng() % n);
        break;
      case 3:  // splice in part of another seed
        if (!seeds.empty()) {
          const std::string& other = seeds[rng() % seeds.size()];
          if (!other.empty()) {
            const size_t from = rng() % other.size();
            input.insert(n ? rng() % n : 0, other.substr(from, 1 + rng() % 512));
          }
        }
        break;
      case 4:  // drop a block
        if (n) {
          const size_t at = rng() % n;
          input.erase(at, 1 + rng() % 256);
        }
        break;
      default:  // random bytes
        if (n) for (int k = 0; k < 8; ++k) input[rng() % n] = static_cast<char>(rng());
        break;
    }
  }
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <seconds> <seed files...>\n", argv[0]);
    return 2;
  }
  const double seconds = std::atof(argv[1]);
  std::vector<std::string> seeds;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (seeds.empty()) seeds.emplace_back();
  for (const std::string& seed : seeds)
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(seed.data()), seed.size());

  std::mt19937 rng(20261215);  // fixed: a failing run can be repeated
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  long runs = 0;
  while (std::chrono::steady_clock::now() < end) {
    const std::string input = Mutate(seeds[rng() % seeds.size()], seeds, rng);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    ++runs;
  }
  std::printf("%ld mutated inputs, no crash\n", runs);
  return 0;
}
