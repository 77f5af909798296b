#include "platform/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kestrel {

namespace {

constexpr int kSignificantDigits = 15;
// Fixed notation from 1e-5 (decimal exponent -5) up to 15 digits before the separator (exponent
// 14).
constexpr int kMinFixedExponent = -5;
constexpr int kMaxFixedExponent = kSignificantDigits - 1;

// Non-finite values have no digits; they are spelled the way the run time spells them.
bool FormatNonFinite(double value, std::string& out) {
  if (std::isnan(value)) {
    out = "NAN";
  } else if (std::isinf(value)) {
    out = value < 0 ? "-INF" : "INF";
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::string FormatGeneral(double value, char decimalSeparator) {
  std::string out;
  if (FormatNonFinite(value, out)) return out;
  // Negative zero prints as "0": a sign on nothing would only confuse.
  if (value == 0.0) return "0";

  // d.dddddddddddddde±x: the value correctly rounded to 15 significant digits.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.*e", kSignificantDigits - 1, std::fabs(value));
  std::string digits;
  const char* p = buf;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits += *p;
  }
  const int exponent = std::atoi(p + 1);  // of the rounded value, so 9.9999999999999999e-6 is 1E-5
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  if (value < 0) out += '-';
  if (exponent >= kMinFixedExponent && exponent <= kMaxFixedExponent) {
    if (exponent >= 0) {
      const auto whole = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() <= whole) {
        out += digits;
        out.append(whole - digits.size(), '0');
      } else {
        out.append(digits, 0, whole);
        out += decimalSeparator;
        out.append(digits, whole);
      }
    } else {
      out += '0';
      out += decimalSeparator;
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    }
  } else {
    out += digits[0];
    if (digits.size() > 1) {
      out += decimalSeparator;
      out.append(digits, 1);
    }
    out += 'E';
    out += std::to_string(exponent);
  }
  return out;
}

std::string FormatFixed3(double value, char decimalSeparator) {
  std::string out;
  if (FormatNonFinite(value, out)) return out;
  char buf[512];  // %.3f of the largest double needs 309 digits + 5
  std::snprintf(buf, sizeof buf, "%.3f", value);
  out = buf;
  // A value that rounds to zero prints without a sign, as FormatGeneral prints zero.
  if (out == "-0.000") out = "0.000";
  const auto dot = out.find('.');
  if (dot != std::string::npos) out[dot] = decimalSeparator;
  return out;
}

bool ParseNumber(const std::string& text, double& out, char decimalSeparator) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0;
  std::size_t end = text.size();
  while (i < end && isBlank(text[i])) ++i;
  while (end > i && isBlank(text[end - 1])) --end;

  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  // Rebuild the number with '.' so that from_chars, which knows no locale, can read it. The
  // decimal exponent of the leading non-zero digit is tracked to tell overflow from underflow.
  std::string plain;
  std::size_t mantissaDigits = 0;
  long long leadExponent = 0;  // exponent of the first non-zero digit, before the 'E' part
  bool nonZero = false;
  while (i < end && isDigit(text[i])) {
    if (nonZero) ++leadExponent;
    if (text[i] != '0') nonZero = true;
    plain += text[i++];
    ++mantissaDigits;
  }
  if (i < end && text[i] == decimalSeparator) {
    plain += '.';
    ++i;
    while (i < end && isDigit(text[i])) {
      if (!nonZero) {
        --leadExponent;
        if (text[i] != '0') nonZero = true;
      }
      plain += text[i++];
      ++mantissaDigits;
    }
  }
  if (mantissaDigits == 0) return false;
  long long exponent = 0;
  if (i < end && (text[i] == 'e' || text[i] == 'E')) {
    plain += 'e';
    ++i;
    bool negativeExponent = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) {
      negativeExponent = text[i] == '-';
      plain += text[i++];
    }
    std::size_t exponentDigits = 0;
    while (i < end && isDigit(text[i])) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
      plain += text[i++];
      ++exponentDigits;
    }
    if (exponentDigits == 0) return false;
    if (negativeExponent) exponent = -exponent;
  }
  if (i != end) return false;

  double value = 0.0;
  const char* first = plain.data();
  const char* last = first + plain.size();
  const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ptr != last) return false;
  if (ec == std::errc::result_out_of_range) {
    // Too large is an overflow the caller must hear about; too small to tell from zero is zero.
    if (leadExponent + exponent >= 0) return false;
    value = 0.0;
  } else if (ec != std::errc()) {
    return false;
  }
  out = negative ? -value : value;
  return true;
}

}  // namespace kestrel
