#pragma once
// A filter-graph description under construction: filters are appended with
// their link labels, and a count per label checks that every link has both
// ends before the text is handed to FFmpeg's graph parser.
#include <map>
#include <string>
#include <utility>
#include <vector>

class MCFilterGraphText {
 public:
  using Labels = std::vector<std::string>;
  using Options = std::vector<std::pair<std::string, std::string>>;  // key (may be empty), value

  // Appends "[in]...name=k=v:...[out]...;".
  void AddFilter(const Labels& inputs, const std::string& name, const Options& options,
                 const Labels& outputs);
  // The text without its last ";" once the graph's own labels are counted;
  // AVERROR(EINVAL) when a label is left open. Keeps the two label lists.
  int Finish(const Labels& inputs, const Labels& outputs, std::string* text);
  // Appends a finished snippet with its open labels renamed to the given ones;
  // false (and no change) when the label counts differ or the snippet is empty.
  bool InsertSnippet(const Labels& inputs, const MCFilterGraphText& snippet, const Labels& outputs);

  bool HasLabels() const { return !balance_.empty(); }
  const std::string& Text() const { return text_; }
  const Labels& InputLabels() const { return inputLabels_; }
  const Labels& OutputLabels() const { return outputLabels_; }

 private:
  std::map<std::string, int> balance_;
  std::string text_;
  Labels inputLabels_;
  Labels outputLabels_;
};

// A number as filter options take it: C locale, up to six significant digits.
std::string MCFormatFilterNumber(double value);

// A path as a value inside a parsed graph text: quoted for the graph parser,
// with ':', '\' and '\'' escaped for the filter's own option parser.
std::string EscapeFilterPath(const std::string& path);
// A path as a filter's option string: ':', '\' and '\'' get a backslash.
std::string EscapeSubtitlesPath(const std::string& path);
