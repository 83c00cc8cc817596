#include "audio/encoder_offers.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

#include "audio/format_catalog.h"
#include "foundation/app_paths.h"
#include "foundation/file_io.h"
#include "platform/ffmpeg/encoder_caps.h"
#include "platform/ffmpeg/ffmpeg_libraries.h"
#include "platform/os/debug_output.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
}

namespace {

constexpr char kHeader[] = "ffmpeg-encoders 2";
constexpr char kSum[] = "sum ";

// The major versions the program was built for, in the order of a
// "versions" line: libavformat, libavcodec, libavutil, libswresample.
constexpr unsigned kBuiltMajors[] = {LIBAVFORMAT_VERSION_MAJOR, LIBAVCODEC_VERSION_MAJOR, LIBAVUTIL_VERSION_MAJOR,
                                     LIBSWRESAMPLE_VERSION_MAJOR};

std::vector<unsigned> RunningVersions() {
  if (!FfmpegLibrariesLoaded()) return {};
  return {avformat_version(), avcodec_version(), avutil_version(), swresample_version()};
}

// Versions read from a kept file hold for the libraries the program would
// open: their majors are the build's, and once FFmpeg is open they are its own.
bool VersionsHold(const std::vector<unsigned>& versions) {
  if (versions.size() != std::size(kBuiltMajors)) return false;
  for (size_t i = 0; i < versions.size(); ++i)
    if (versions[i] >> 16 != kBuiltMajors[i]) return false;
  const std::vector<unsigned> running = RunningVersions();
  return running.empty() || running == versions;
}

// Where the loader looks before the system's folders: another value can
// make it open another FFmpeg than the files the answers came from.
std::string LoaderPath() {
  const char* path = std::getenv("LD_LIBRARY_PATH");
  return path ? path : "";
}

// FNV-1a of the file's text before its "sum" line: any damaged byte makes
// the kept answers no answers, rather than other answers.
std::string Sum(std::string_view text) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
  return out;
}

// The encoders the catalogue's file types are written with.
std::set<std::string> CatalogueEncoders() {
  std::set<std::string> names;
  for (const CFileTypeInfo& row : g_fileTypeTable)
    if (const char* name = GetEncoderNameByType(row.id)) names.insert(name);
  return names;
}

// What tells one build of a library file from another: a package update
// replaces the file, which changes its inode and time, and mostly its size.
std::string Identity(const std::string& file) {
  struct stat st {};
  if (file.empty() || ::stat(file.c_str(), &st) != 0) return {};
  std::ostringstream out;
  out << st.st_dev << ' ' << st.st_ino << ' ' << st.st_size << ' ' << st.st_mtim.tv_sec << ' '
      << st.st_mtim.tv_nsec;
  return out.str();
}

std::string List(const std::vector<int>& values) {
  if (values.empty()) return "-";
  std::string out;
  for (int v : values) {
    if (!out.empty()) out += ',';
    out += std::to_string(v);
  }
  return out;
}

bool ParseList(const std::string& text, std::vector<int>* values) {
  values->clear();
  if (text == "-") return true;
  std::istringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    size_t used = 0;
    try {
      values->push_back(std::stoi(item, &used));
    } catch (const std::exception&) {
      return false;
    }
    if (used != item.size()) return false;
  }
  return !values->empty();
}

const CEncoderOffer kNone;

}  // namespace

CEncoderOffers CEncoderOffers::FromFfmpeg() {
  CEncoderOffers offers;
  for (const std::string& name : CatalogueEncoders()) {
    const AVCodec* encoder = avcodec_find_encoder_by_name(name.c_str());
    offers.m_byEncoder[name] = {encoder != nullptr, GetSupportedSampleRates(encoder), GetSupportedChannels(encoder)};
  }
  offers.m_libraryFiles = FfmpegLibraryFiles();
  offers.m_versions = RunningVersions();
  return offers;
}

bool CEncoderOffers::Read(const std::filesystem::path& file, CEncoderOffers* offers) {
  const FileReadResult kept = ReadWholeFile(file);
  if (!kept.ok) return false;
  // The last line sums the text before it.
  const std::string& bytes = kept.bytes;
  const size_t last = bytes.size() < 2 ? std::string::npos : bytes.rfind('\n', bytes.size() - 2);
  if (last == std::string::npos || bytes.back() != '\n' ||
      bytes.compare(last + 1, std::string::npos, kSum + Sum(std::string_view(bytes).substr(0, last + 1)) + '\n') != 0)
    return false;
  std::istringstream in(bytes.substr(0, last + 1));
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return false;
  CEncoderOffers read;
  bool libraries = false, versions = false, loaderPath = false;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "versions") {
      unsigned version = 0;
      while (fields >> version) read.m_versions.push_back(version);
      if (!fields.eof() || !VersionsHold(read.m_versions)) return false;
      versions = true;
    } else if (kind == "search") {
      std::string path;
      if (fields.get() != ' ') return false;
      std::getline(fields, path);
      if (path != LoaderPath()) return false;
      loaderPath = true;
    } else if (kind == "library") {
      // The identity, then the path to the end of the line.
      std::string identity, part;
      for (int i = 0; i < 5 && fields >> part; ++i) {
        if (!identity.empty()) identity += ' ';
        identity += part;
      }
      std::string path;
      std::getline(fields >> std::ws, path);
      if (path.empty() || Identity(path) != identity) return false;
      read.m_libraryFiles.push_back(path);
      libraries = true;
    } else if (kind == "encoder") {
      std::string name, available, rates, channels;
      CEncoderOffer offer;
      if (!(fields >> name >> available >> rates >> channels) || (available != "0" && available != "1") ||
          !ParseList(rates, &offer.rates) || !ParseList(channels, &offer.channels))
        return false;
      offer.available = available == "1";
      read.m_byEncoder[name] = offer;
    } else if (!kind.empty()) {
      return false;
    }
  }
  // Answers for other encoders than the catalogue's are no answers.
  std::set<std::string> names;
  for (const auto& [name, offer] : read.m_byEncoder) names.insert(name);
  if (!libraries || !versions || !loaderPath || names != CatalogueEncoders()) return false;
  *offers = std::move(read);
  return true;
}

bool CEncoderOffers::Write(const std::filesystem::path& file) const {
  if (m_libraryFiles.empty() || m_versions.empty()) return false;
  std::ostringstream out;
  out << kHeader << '\n' << "versions";
  for (unsigned version : m_versions) out << ' ' << version;
  out << "\nsearch " << LoaderPath() << '\n';
  for (const std::string& library : m_libraryFiles) {
    const std::string identity = Identity(library);
    if (identity.empty()) return false;
    out << "library " << identity << ' ' << library << '\n';
  }
  for (const auto& [name, offer] : m_byEncoder)
    out << "encoder " << name << ' ' << (offer.available ? 1 : 0) << ' ' << List(offer.rates) << ' '
        << List(offer.channels) << '\n';
  std::string text = out.str();
  text += kSum + Sum(text) + '\n';
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  return ReplaceFileAtomically(file, text);
}

const CEncoderOffer& CEncoderOffers::Of(int fileTypeId) const {
  const char* name = GetEncoderNameByType(fileTypeId);
  if (!name) return kNone;
  const auto found = m_byEncoder.find(name);
  return found == m_byEncoder.end() ? kNone : found->second;
}

std::filesystem::path GetEncoderOffersPath() {
  const std::wstring folder = GetProgramDataDir();
  return folder.empty() ? std::filesystem::path() : ToFsPath(folder + L"ffmpeg-encoders.txt");
}

const CEncoderOffers& GetEncoderOffers() {
  static const CEncoderOffers offers = [] {
    const std::filesystem::path file = GetEncoderOffersPath();
    CEncoderOffers kept;
    if (!file.empty() && CEncoderOffers::Read(file, &kept)) return kept;
    CEncoderOffers asked = CEncoderOffers::FromFfmpeg();
    if (!file.empty() && !asked.Write(file))
      OutputDebugStringA(("encoders: cannot keep FFmpeg's answers in " + file.string() + "\n").c_str());
    return asked;
  }();
  return offers;
}
