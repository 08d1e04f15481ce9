// Regular expressions on PCRE2 with bounds on the pattern and on the work of each match.

#include "talmeq_ostrel/text/regex.hpp"

// This must be defined before pcre2.h is included, so the 8-bit API is selected behind the generic
// pcre2_* names.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace talmeq_ostrel::regex {

// These are the PCRE2 objects that a Regex owns and frees in its destructor. `jit` records whether
// JIT compilation succeeded.
struct Regex::Impl {
  pcre2_code* code = nullptr;
  pcre2_match_data* data = nullptr;
  pcre2_match_context* context = nullptr;
  bool jit = false;
};

namespace {

// PCRE2 writes a NUL-terminated message, cut short to fit the 256-byte buffer.
std::string error_text(int code) {
  PCRE2_UCHAR buf[256];
  pcre2_get_error_message(code, buf, sizeof buf);
  return reinterpret_cast<const char*>(buf);
}

}  // namespace

// impl_ is deleted by hand before each throw, because a destructor does not run for a constructor
// that throws.
Regex::Regex(std::string_view pattern) : impl_(new Impl) {
  if (pattern.size() > MAX_PATTERN_LENGTH) {
    delete impl_;
    throw RegexError("pattern longer than " + std::to_string(MAX_PATTERN_LENGTH) + " bytes");
  }
  int error = 0;
  PCRE2_SIZE offset = 0;
  impl_->code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                    PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
  if (!impl_->code) {
    delete impl_;
    throw RegexError(error_text(error) + " at offset " + std::to_string(offset));
  }
  // A failed JIT compile is not an error: pcre2_match then uses the interpreter.
  impl_->jit = pcre2_jit_compile(impl_->code, PCRE2_JIT_COMPLETE) == 0;
  // One match data block, sized from the pattern's capture groups, is reused by every find, which
  // is why one object cannot serve concurrent calls.
  impl_->data = pcre2_match_data_create_from_pattern(impl_->code, nullptr);
  impl_->context = pcre2_match_context_create(nullptr);
  // The limits live in the match context, which every find passes to pcre2_match.
  pcre2_set_match_limit(impl_->context, MATCH_LIMIT);
  pcre2_set_depth_limit(impl_->context, DEPTH_LIMIT);
}

Regex::~Regex() {
  pcre2_match_context_free(impl_->context);
  pcre2_match_data_free(impl_->data);
  pcre2_code_free(impl_->code);
  delete impl_;
}

std::optional<std::pair<size_t, size_t>> Regex::find(std::string_view subject, size_t start) {
  int rc = pcre2_match(impl_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                       start, 0, impl_->data, impl_->context);
  if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
  // Hitting any of PCRE2's resource limits (match, depth, heap or JIT stack) is reported as too
  // complex. Any other negative code also throws, with PCRE2's message.
  if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
      rc == PCRE2_ERROR_JIT_STACKLIMIT)
    throw RegexLimitError("regular expression too complex: " + error_text(rc));
  if (rc < 0) throw RegexLimitError("regular expression failed: " + error_text(rc));
  // Pair 0 of the ovector is the whole match as byte offsets into the subject.
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(impl_->data);
  return std::make_pair(static_cast<size_t>(ov[0]), static_cast<size_t>(ov[1]));
}

}  // namespace talmeq_ostrel::regex
