#pragma once
// What the output-format panel offers of each writable format: whether this
// machine's FFmpeg has the format's encoder, and the encoder's sample rates
// and channel counts. They are FFmpeg's answers, kept in a small file of the
// program-data folder beside the versions of the libraries they came from,
// the identity (path, size, time and inode) of their files and the loader's
// search path. While all that holds, a start fills the panel from the kept
// file and opens none of FFmpeg's seventy-odd libraries; after an update of
// FFmpeg, or without the file, or with a damaged one (its last line sums the
// rest), they are asked once more and the file is written again.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct CEncoderOffer {
  bool available = false;     // FFmpeg has the encoder
  std::vector<int> rates;     // GetSupportedSampleRates of the encoder
  std::vector<int> channels;  // GetSupportedChannels of the encoder

  bool operator==(const CEncoderOffer&) const = default;
};

class CEncoderOffers {
 public:
  // FFmpeg's answers for every encoder of the catalogue; opens FFmpeg.
  static CEncoderOffers FromFfmpeg();
  // The offers kept in `file`, when it is whole and was written for the
  // FFmpeg library files as they are now (and, once FFmpeg is open, for its
  // versions); false otherwise.
  static bool Read(const std::filesystem::path& file, CEncoderOffers* offers);
  // Writes the offers with the identity of the library files they came
  // from (replacing the file whole); false when that fails.
  bool Write(const std::filesystem::path& file) const;

  // The offer for a file type's encoder (GetEncoderNameByType); nothing
  // available for a type without one.
  const CEncoderOffer& Of(int fileTypeId) const;

  bool operator==(const CEncoderOffers& other) const { return m_byEncoder == other.m_byEncoder; }

 private:
  std::map<std::string, CEncoderOffer> m_byEncoder;
  std::vector<std::string> m_libraryFiles;
  std::vector<unsigned> m_versions;  // avformat_version, avcodec_version, avutil_version, swresample_version
};

// <program data>/ffmpeg-encoders.txt
std::filesystem::path GetEncoderOffersPath();

// The process's offers, made once (on any thread; a second caller waits for
// the first): kept ones when they still hold, else FFmpeg's, which are then
// kept for the next start.
const CEncoderOffers& GetEncoderOffers();
