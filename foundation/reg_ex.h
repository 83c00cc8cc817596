#pragma once
// Every match of a wide regular expression (Boost.Regex, Perl syntax) over a
// text, with all groups of each match.
#include <string>
#include <vector>

#include <boost/regex.hpp>
#include <boost/smart_ptr/bad_weak_ptr.hpp>

#include "foundation/text_codec.h"
#include "foundation/unite_base.h"

template <class String = std::wstring, class Regex = boost::wregex, class Match = boost::wsmatch>
class CRegEx : public CUniteBase {
 public:
  using MatchList = std::vector<std::vector<String>>;

  // An empty pattern or text stands for the stored one; false at once (the
  // output untouched) when both are empty. Otherwise the output is replaced by
  // one entry per match: group 0 (the whole match) first, an unmatched group
  // as "". After an empty match the search goes on one character further.
  // True when at least one match was found; a bad pattern gives false and
  // "fetch boost::bad_expression ..." in the error text.
  bool fetchAll(MatchList& matches, const String& pattern, const String& text) {
    const String& usePattern = pattern.empty() ? m_pattern : pattern;
    const String& useText = text.empty() ? m_text : text;
    if (usePattern.empty() || useText.empty()) return false;
    matches.clear();
    try {
      const Regex expression(usePattern, boost::regex_constants::perl);
      auto start = useText.begin();
      const auto end = useText.end();
      Match match;
      auto flags = boost::match_default;
      while (start <= end && boost::regex_search(start, end, match, expression, flags)) {
        std::vector<String> groups;
        groups.reserve(match.size());
        for (std::size_t i = 0; i < match.size(); ++i)
          groups.push_back(match[i].matched ? String(match[i].first, match[i].second) : String());
        matches.push_back(std::move(groups));
        start = match[0].second;
        if (match[0].first == match[0].second) {
          if (start == end) break;
          ++start;
        }
        flags = boost::match_default | boost::match_prev_avail;
      }
      return !matches.empty();
    } catch (const boost::regex_error& e) {
      SetTextF(m_error, L"fetch boost::bad_expression %ls", ExceptionTextW(e).c_str());
    } catch (const boost::bad_weak_ptr& e) {
      SetTextF(m_error, L"fetch boost::bad_weak_ptr %ls", ExceptionTextW(e).c_str());
    } catch (const boost::exception&) {
      SetTextF(m_error, L"boost::exception %ls", L"CRegEx<String,Regex,Match>::fetchAll");
    }
    return false;
  }

 protected:
  String m_text;
  String m_pattern;
};
