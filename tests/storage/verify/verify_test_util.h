// Helpers the verifier test files share: the error lines a handle
// reported, a text sink for dumps and salvage, the item lines of such a
// text, a file's bytes read and written whole (the tests write damage into
// the pages), a salvage into a scratch stream, a file's dump, and puts.
#ifndef TESTS_STORAGE_VERIFY_VERIFY_TEST_UTIL_H
#define TESTS_STORAGE_VERIFY_VERIFY_TEST_UTIL_H

#include <gtest/gtest.h>

#include "kestrel48d.h"
#include "../support/scratch_env.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <set>
#include <string>
#include <utility>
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

// The item lines of a dump or salvage text, between HEADER=END and
// DATA=END of every section.
inline std::vector<std::string>
items_of(const std::string &s)
{
	std::vector<std::string> out;
	bool in = false;
	size_t pos = 0;
	while (pos < s.size()) {
		size_t nl = s.find('\n', pos);
		if (nl == std::string::npos)
			nl = s.size();
		std::string line = s.substr(pos, nl - pos);
		pos = nl + 1;
		if (line == "HEADER=END")
			in = true;
		else if (line == "DATA=END")
			in = false;
		else if (in)
			out.push_back(line);
	}
	return out;
}

// The item lines paired, key and data.
inline std::multiset<std::pair<std::string, std::string>>
pairs_of(const std::string &s)
{
	std::multiset<std::pair<std::string, std::string>> m;
	auto v = items_of(s);
	for (size_t i = 0; i + 1 < v.size(); i += 2)
		m.insert({ v[i], v[i + 1] });
	return m;
}

// What verify(flags, stream) wrote into a scratch stream; *retp gets its
// result.
template <typename Verify>
inline std::string
salvage_text(Verify verify, uint32_t flags, int *retp)
{
	std::string s;
	FILE *fp = tmpfile();
	EXPECT_NE(fp, nullptr);
	if (fp == nullptr)
		return s;
	*retp = verify(flags, fp);
	rewind(fp);
	int c;
	while ((c = fgetc(fp)) != EOF)
		s += (char)c;
	fclose(fp);
	return s;
}

// Verify, with and without the key-order checks, and salvage, plain and
// deep, of a damaged file each end with 0 or DB_VERIFY_BAD (a report,
// never a crash or a hang); gives the plain salvage's text.
template <typename Verify>
inline std::string
every_mode_ends(Verify verify)
{
	int ret = verify(0, (FILE *)NULL);
	EXPECT_TRUE(ret == 0 || ret == DB_VERIFY_BAD) << ret;
	ret = verify(DB_NOORDERCHK, (FILE *)NULL);
	EXPECT_TRUE(ret == 0 || ret == DB_VERIFY_BAD) << ret;
	std::string s = salvage_text(verify, DB_SALVAGE, &ret);
	EXPECT_TRUE(ret == 0 || ret == DB_VERIFY_BAD) << ret;
	(void)salvage_text(verify, DB_SALVAGE | DB_SALVAGE_DEEP, &ret);
	EXPECT_TRUE(ret == 0 || ret == DB_VERIFY_BAD) << ret;
	return s;
}

// DB->dump of the database (or sub-database sub) in the file at path.
inline std::string
dump_file(const std::string &path, DBTYPE type, const char *sub = NULL)
{
	DB *dbp;
	std::string out;
	EXPECT_EQ(db_create(&dbp, NULL, 0), 0);
	EXPECT_EQ(dbp->open(dbp, NULL, path.c_str(), sub, type, 0, 0), 0);
	EXPECT_EQ(dbp->dump(dbp, NULL, collect_text, &out, 0, 0), 0);
	EXPECT_EQ(dbp->close(dbp, 0), 0);
	return out;
}

inline void
put_pair(DB *dbp, const std::string &k, const std::string &d)
{
	ASSERT_EQ(kvtest::put(dbp, NULL, k, d), 0);
}

// Puts s as both the key and the data.
inline void
put_same(DB *dbp, const std::string &s)
{
	put_pair(dbp, s, s);
}

} // namespace vrfytest

#endif // TESTS_STORAGE_VERIFY_VERIFY_TEST_UTIL_H
