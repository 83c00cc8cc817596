#pragma once
// What the online pages need of a web view: script functions bound to native
// code, and scripts run in the page. The web-view layer implements it; tests
// use a recording double.
#include <functional>
#include <string>

// One call of a bound function from the page.
class IJsCallContext {
 public:
  virtual ~IJsCallContext() = default;
  // Argument i as text; the engine's text for undefined ("undefined") when
  // the page passed fewer.
  virtual std::wstring ArgText(int index) const = 0;
};

using JsNativeFunction = std::function<void(IJsCallContext&)>;  // returns undefined to the page

class IWebViewScript {
 public:
  virtual ~IWebViewScript() = default;
  virtual bool BindFunction(const std::wstring& name, JsNativeFunction function, int argCount) = 0;
  virtual bool RunScript(const std::wstring& script) = 0;
};

// The text as a JavaScript string literal in single quotes: quotes,
// backslashes, line breaks, '<' and every control character are escaped, so
// the page reads back exactly the text and nothing runs.
std::wstring JsStringLiteral(const std::wstring& text);
