#include "audio/encoder_offers.h"

#include <sys/stat.h>

#include <set>
#include <sstream>

#include "audio/encoder_caps.h"
#include "audio/format_catalog.h"
#include "foundation/app_paths.h"
#include "foundation/file_io.h"
#include "platform/ffmpeg/ffmpeg_libraries.h"
#include "platform/os/debug_output.h"

namespace {

constexpr char kHeader[] = "ffmpeg-encoders 1";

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
    offers.byEncoder_[name] = {encoder != nullptr, GetSupportedSampleRates(encoder), GetSupportedChannels(encoder)};
  }
  offers.libraryFiles_ = FfmpegLibraryFiles();
  return offers;
}

bool CEncoderOffers::Read(const std::filesystem::path& file, CEncoderOffers* offers) {
  const FileReadResult kept = ReadWholeFile(file);
  if (!kept.ok) return false;
  std::istringstream in(kept.bytes);
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return false;
  CEncoderOffers read;
  bool libraries = false;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "library") {
      // The identity, then the path to the end of the line.
      std::string identity, part;
      for (int i = 0; i < 5 && fields >> part; ++i) {
        if (!identity.empty()) identity += ' ';
        identity += part;
      }
      std::string path;
      std::getline(fields >> std::ws, path);
      if (path.empty() || Identity(path) != identity) return false;
      read.libraryFiles_.push_back(path);
      libraries = true;
    } else if (kind == "encoder") {
      std::string name, available, rates, channels;
      CEncoderOffer offer;
      if (!(fields >> name >> available >> rates >> channels) || (available != "0" && available != "1") ||
          !ParseList(rates, &offer.rates) || !ParseList(channels, &offer.channels))
        return false;
      offer.available = available == "1";
      read.byEncoder_[name] = offer;
    } else if (!kind.empty()) {
      return false;
    }
  }
  // Answers for other encoders than the catalogue's are no answers.
  std::set<std::string> names;
  for (const auto& [name, offer] : read.byEncoder_) names.insert(name);
  if (!libraries || names != CatalogueEncoders()) return false;
  *offers = std::move(read);
  return true;
}

bool CEncoderOffers::Write(const std::filesystem::path& file) const {
  if (libraryFiles_.empty()) return false;
  std::ostringstream out;
  out << kHeader << '\n';
  for (const std::string& library : libraryFiles_) {
    const std::string identity = Identity(library);
    if (identity.empty()) return false;
    out << "library " << identity << ' ' << library << '\n';
  }
  for (const auto& [name, offer] : byEncoder_)
    out << "encoder " << name << ' ' << (offer.available ? 1 : 0) << ' ' << List(offer.rates) << ' '
        << List(offer.channels) << '\n';
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  return ReplaceFileAtomically(file, out.str());
}

const CEncoderOffer& CEncoderOffers::Of(int fileTypeId) const {
  const char* name = GetEncoderNameByType(fileTypeId);
  if (!name) return kNone;
  const auto found = byEncoder_.find(name);
  return found == byEncoder_.end() ? kNone : found->second;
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
