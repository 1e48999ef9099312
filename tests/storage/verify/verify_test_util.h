// Helpers the verifier test files share: the error lines a handle
// reported, a text sink for dumps and salvage, a file's bytes read and
// written whole (the tests write damage into the pages), and a put of a
// string as both key and data.
#ifndef TESTS_STORAGE_VERIFY_VERIFY_TEST_UTIL_H
#define TESTS_STORAGE_VERIFY_VERIFY_TEST_UTIL_H

#include <gtest/gtest.h>

#include "kestrel48d.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace vrfytest {

// The error lines collect_err gathered; each test clears it first.
inline std::string g_errors;

inline void
collect_err(const DB_ENV *, const char *, const char *msg)
{
	g_errors += msg;
	g_errors += "\n";
}

// A dump or salvage callback: appends text to the string at handle.
inline int
collect_text(void *handle, const void *text)
{
	*(std::string *)handle += (const char *)text;
	return 0;
}

inline std::vector<uint8_t>
read_bytes(const std::string &path)
{
	std::vector<uint8_t> b;
	FILE *fp = fopen(path.c_str(), "rb");
	EXPECT_NE(fp, nullptr) << path;
	if (fp == nullptr)
		return b;
	int c;
	while ((c = fgetc(fp)) != EOF)
		b.push_back((uint8_t)c);
	fclose(fp);
	return b;
}

inline void
write_bytes(const std::string &path, const std::vector<uint8_t> &b)
{
	FILE *fp = fopen(path.c_str(), "wb");
	ASSERT_NE(fp, nullptr) << path;
	fwrite(b.data(), 1, b.size(), fp);
	fclose(fp);
}

// Puts s as both the key and the data.
inline void
put_same(DB *dbp, const std::string &s)
{
	DBT key, data;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	key.data = data.data = (void *)s.data();
	key.size = data.size = (uint32_t)s.size();
	ASSERT_EQ(dbp->put(dbp, NULL, &key, &data, 0), 0);
}

} // namespace vrfytest

#endif // TESTS_STORAGE_VERIFY_VERIFY_TEST_UTIL_H
