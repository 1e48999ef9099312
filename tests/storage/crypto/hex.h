/* hex.h -- hexadecimal text to bytes and back, for the test vectors. */
#ifndef TESTS_STORAGE_CRYPTO_HEX_H
#define TESTS_STORAGE_CRYPTO_HEX_H

#include <stdint.h>

#include <string>
#include <vector>

/* Takes two digits at a time and drops an odd last one, so "abc" gives the single byte 0xab. */
inline std::vector<uint8_t>
unhex(const std::string &s)
{
	std::vector<uint8_t> out;
	for (size_t i = 0; i + 1 < s.size(); i += 2)
		out.push_back((uint8_t)std::stoi(s.substr(i, 2), nullptr, 16));
	return out;
}

/* High half first and in lower case, so expected strings compared with the result must be lower
   case too. */
inline std::string
hex(const uint8_t *p, size_t len)
{
	static const char digits[] = "0123456789abcdef";
	std::string out;
	for (size_t i = 0; i < len; i++) {
		out += digits[p[i] >> 4];
		out += digits[p[i] & 15];
	}
	return out;
}

inline std::string
hex(const std::vector<uint8_t> &v)
{
	return hex(v.data(), v.size());
}

#endif
