#pragma once
// Answers of code-index queries shared by the scans of one run: while a SharedAnswers lives, a
// query that repeats an earlier one (same project, tool and arguments) takes the earlier
// successful answer instead of asking again. `scan all` asks about a quarter of its queries more
// than once, and on the command line each question is a process that checks the whole tree.

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "plovet/base/value.hpp"

namespace plovet::core::ostrel_discovery {

class SharedAnswers {
 public:
  // Makes this the keeper of the process's query answers until it is destroyed. Throws
  // std::logic_error when another SharedAnswers lives.
  SharedAnswers();
  ~SharedAnswers();
  SharedAnswers(const SharedAnswers&) = delete;
  SharedAnswers& operator=(const SharedAnswers&) = delete;

  // The answer to the question `key`: the one kept for it while a SharedAnswers lives and has
  // one, else what `ask()` returns, kept when a SharedAnswers lives and the answer has a true
  // "success" member (a failure is asked again). Passes on what `ask` throws.
  static plovet::base::Value answer(const std::string& key,
                                    const std::function<plovet::base::Value()>& ask);

 private:
  std::mutex mutex_;
  std::map<std::string, plovet::base::Value> answers_;
};

}  // namespace plovet::core::ostrel_discovery
