/*
 * Builds filter graph text and keeps a count per link label: plus one where a filter reads it,
 * minus one where a filter writes it. An inner link therefore ends at zero, and Finish cancels the
 * graph's open ends with the opposite sign. InsertSnippet relies on the label lists that the
 * snippet's own Finish stored, so that call comes first.
 */
#include "convert/filter_graph_text.h"

#include <locale>
#include <regex>
#include <sstream>

extern "C" {
#include <libavutil/error.h>
}

void MCFilterGraphText::AddFilter(const Labels& inputs, const std::string& name,
                                  const Options& options, const Labels& outputs) {
  std::string piece;
  for (const std::string& label : inputs) {
    ++balance_[label];
    piece += "[" + label + "]";
  }
  for (const std::string& label : outputs) --balance_[label];
  piece += name;
  if (!options.empty()) {
    piece += "=";
    for (const auto& [key, value] : options) {
      if (!key.empty()) piece += key + "=";
      piece += value + ":";
    }
    // Drops the ":" after the last option: w=640 and h=480 on scale, from in to out, give
    // "[in]scale=w=640:h=480[out];".
    piece.pop_back();
  }
  for (const std::string& label : outputs) piece += "[" + label + "]";
  text_ += piece + ";";
}

int MCFilterGraphText::Finish(const Labels& inputs, const Labels& outputs, std::string* text) {
  if (balance_.empty()) {
    if (text) text->clear();
    inputLabels_.clear();
    outputLabels_.clear();
    return 0;
  }
  // Works on a copy, so the stored counts stay as the filters left them and Finish can be called
  // again after more filters.
  std::map<std::string, int> balance = balance_;
  for (const std::string& label : inputs) --balance[label];
  for (const std::string& label : outputs) ++balance[label];
  int ret = 0;
  // For "[in]scale[out]" the counts are in 1 and out -1; naming both in the call brings them to 0.
  // The text and label lists are stored even when this check fails.
  for (const auto& [label, count] : balance)
    if (count != 0) ret = AVERROR(EINVAL);
  if (text) *text = text_.empty() ? std::string() : text_.substr(0, text_.size() - 1);
  inputLabels_ = inputs;
  outputLabels_ = outputs;
  return ret;
}

namespace {

std::string ReplaceLabel(const std::string& text, const std::string& from, const std::string& to) {
  // The label is matched literally: regex metacharacters in it are escaped.
  static const std::regex kSpecial(R"([.^$|()\[\]{}*+?\\/-])");
  const std::string literal = std::regex_replace(from, kSpecial, R"(\$&)");
  // The brackets belong to the pattern, so renaming "a" leaves "[ab]" alone.
  const std::regex pattern("\\[" + literal + "\\]", std::regex::ECMAScript);
  std::string replacement = "[";
  // A "$" in the replacement would be read as a group reference, so it is doubled.
  for (char c : to) replacement += c == '$' ? std::string("$$") : std::string(1, c);
  return std::regex_replace(text, pattern, replacement + "]");
}

}  // namespace

bool MCFilterGraphText::InsertSnippet(const Labels& inputs, const MCFilterGraphText& snippet,
                                      const Labels& outputs) {
  // Checked before anything is changed, so a refusal leaves this graph as it was.
  if (snippet.inputLabels_.size() != inputs.size() ||
      snippet.outputLabels_.size() != outputs.size() || snippet.text_.empty())
    return false;
  std::string text = snippet.text_;
  for (size_t i = 0; i < inputs.size(); ++i) {
    text = ReplaceLabel(text, snippet.inputLabels_[i], inputs[i]);
    // Only the snippet's open ends are counted here; its inner links are not.
    ++balance_[inputs[i]];
  }
  for (size_t j = 0; j < outputs.size(); ++j) {
    text = ReplaceLabel(text, snippet.outputLabels_[j], outputs[j]);
    --balance_[outputs[j]];
  }
  text_ += text;
  return true;
}

std::string MCFormatFilterNumber(double value) {
  std::ostringstream out;
  // A global locale with a decimal comma would write 1,5, and a comma separates filters in a
  // graph.
  out.imbue(std::locale::classic());
  out << value;
  return out.str();
}

std::string EscapeFilterPath(const std::string& path) {
  // Inside the graph parser's quotes everything is literal, so the inner
  // escapes reach the filter's option parser. A quote cannot stand inside
  // quotes: close them, give the option parser an escaped quote (\\\' at
  // this level), and reopen.
  std::string out = "'";
  // The path C:\a comes out as 'C\:\\a', quotes included.
  for (char c : path) {
    if (c == '\\') out += "\\\\";
    else if (c == ':') out += "\\:";
    else if (c == '\'') out += "'\\\\\\''";
    else out += c;
  }
  return out + "'";
}

std::string EscapeSubtitlesPath(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ':' || c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out;
}
