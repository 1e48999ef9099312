// The compressed integer both ways (vectors, class boundaries, invalid
// first bytes, the 32-bit reader), the bytes of the default pair
// encoding, its refusals of inconsistent input, and the run helpers.
#include "bt_core_support.h"

#include <cstdint>

using namespace btcore;

namespace {

// Each pass skips blanks, reads at most two hex digits, and %n gives the characters consumed, so s
// moves on to the next byte. The loop ends at the end of the text or at the first character that
// is no hex digit: "80 AC" gives 0x80, 0xAC.
std::vector<uint8_t>
hex(const char *s)
{
	std::vector<uint8_t> out;
	unsigned v;
	int n;
	while (sscanf(s, " %2x%n", &v, &n) == 1) {
		out.push_back((uint8_t)v);
		s += n;
	}
	return out;
}

// An integer with its expected encoding, written as the text that hex() reads.
struct Vector {
	uint64_t value;
	const char *bytes;
};

// The first byte's high bits give the length, and each length starts counting where the shorter
// one ended, most significant byte first. So 300 is stored as 300 - 128 = 0xAC after 0x80, and
// 70000 as 70000 - 16512 = 0xD0F0 after 0xC0. Most entries are the first or last value of a
// length; the final one is the largest 64-bit value.
const Vector vectors[] = {
    {0, "00"},
    {127, "7F"},
    {128, "80 00"},
    {300, "80 AC"},
    {16511, "BF FF"},
    {16512, "C0 00 00"},
    {70000, "C0 D0 F0"},
    {2113663, "DF FF FF"},
    {2113664, "E0 00 00 00"},
    {270549119, "EF FF FF FF"},
    {270549120, "F0 00 00 00 00"},
    {4294967295ULL, "F0 EF DF BF 7F"},
    {34630287487ULL, "F7 FF FF FF FF"},
    {34630287488ULL, "F8 00 00 00 00 00"},
    {1134141915264ULL, "F9 00 00 00 00 00 00"},
    {282609118625920ULL, "FA 00 00 00 00 00 00 00"},
    {72340203156553856ULL, "FB 00 00 00 00 00 00 00 00"},
    {18446744073709551615ULL, "FB FE FE FE F7 EF DF BF 7F"},
};

TEST(CompressedInt, VectorsBothWays)
{
	for (const Vector &v : vectors) {
		SCOPED_TRACE(v.value);
		std::vector<uint8_t> want = hex(v.bytes);
		// Nine bytes hold the longest form, the one that begins with 0xFB.
		uint8_t buf[9];
		// A fill other than zero shows up a zero payload byte that was never written, as in 80 00
		// for 128.
		memset(buf, 0xAA, sizeof(buf));
		int n = __db_compress_int(buf, v.value);
		ASSERT_EQ((size_t)n, want.size());
		EXPECT_EQ(std::vector<uint8_t>(buf, buf + n), want);
		EXPECT_EQ(__db_compress_count_int(v.value), n);
		EXPECT_EQ(__db_decompress_count_int(want.data()), n);
		// Starts at a value that no vector has, so a reader that leaves it untouched fails, also
		// for the vector 0.
		uint64_t got = 1;
		EXPECT_EQ(__db_decompress_int(want.data(), &got), n);
		EXPECT_EQ(got, v.value);
	}
}

TEST(CompressedInt, ClassBoundaries)
{
	// The smallest value of each length from two bytes to nine. The value just below must still
	// take one byte less: 16511 takes two bytes, 16512 takes three.
	const uint64_t starts[] = {128ULL, 16512ULL, 2113664ULL, 270549120ULL,
	    34630287488ULL, 1134141915264ULL, 282609118625920ULL,
	    72340203156553856ULL};
	// The length that begins at the current start; it grows by one with each entry, so the starts
	// must stay in ascending order without gaps.
	int len = 2;
	for (uint64_t s : starts) {
		for (uint64_t v : {s - 1, s}) {
			SCOPED_TRACE(v);
			uint8_t buf[9];
			int n = __db_compress_int(buf, v);
			EXPECT_EQ(n, v == s ? len : len - 1);
			EXPECT_EQ(__db_compress_count_int(v), n);
			EXPECT_EQ(__db_decompress_count_int(buf), n);
			uint64_t got = 0;
			EXPECT_EQ(__db_decompress_int(buf, &got), n);
			EXPECT_EQ(got, v);
		}
		++len;
	}
}

TEST(CompressedInt, InvalidFirstBytesAndThe32BitReader)
{
	// No integer begins with 0xFC to 0xFF. The readers answer with the length 255 and set the
	// result to 0, which the initial 7 makes visible. The pair encoding relies on this gap: it
	// uses 0xFC to mark a repeated key.
	for (unsigned b = 0xFC; b <= 0xFF; ++b) {
		uint8_t buf[9] = {(uint8_t)b, 1, 2, 3, 4, 5, 6, 7, 8};
		uint64_t v = 7;
		uint32_t w = 7;
		EXPECT_EQ(__db_decompress_count_int(buf), 255);
		EXPECT_EQ(__db_decompress_int(buf, &v), 255);
		EXPECT_EQ(v, 0u);
		EXPECT_EQ(__db_decompress_int32(buf, &w), 255);
		EXPECT_EQ(w, 0u);
	}
	// What the 32-bit reader does beyond its range: the F1 entry stands for 270549120 + 2^32 and
	// yields the low 32 bits, while the six-byte F8 entry yields 0. The length returned is the
	// full one in both cases, so a caller can still step over the integer.
	const struct {
		const char *bytes;
		int len;
		uint32_t value;
	} cases[] = {
	    {"F0 EF DF BF 7F", 5, 4294967295U},
	    {"F1 00 00 00 00", 5, 270549120U},
	    {"F8 00 00 00 00 00", 6, 0},
	    {"C0 D0 F0", 3, 70000},
	    {"EF FF FF FF", 4, 270549119U},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.bytes);
		std::vector<uint8_t> b = hex(c.bytes);
		uint32_t w = 1;
		EXPECT_EQ(__db_decompress_int32(b.data(), &w), c.len);
		EXPECT_EQ(w, c.value);
	}
}

// Encodes (key, data) after (pkey, pdata) with the default function.
std::vector<uint8_t>
encode(const std::string &pk, const std::string &pd, const std::string &k,
    const std::string &d, uint32_t room = 256, int *retp = nullptr,
    uint32_t *sizep = nullptr)
{
	DBT a = dbt(pk), b = dbt(pd), c = dbt(k), e = dbt(d), dest;
	// Larger than the room that the tests announce through ulen, so the limit under test is ulen
	// and not the end of the vector.
	std::vector<uint8_t> buf(512, 0xEE);
	memset(&dest, 0, sizeof(dest));
	dest.data = buf.data();
	dest.ulen = room;
	dest.flags = DB_DBT_USERMEM;
	int ret = __bam_prefix_compress(nullptr, &a, &b, &c, &e, &dest);
	if (retp != nullptr)
		*retp = ret;
	// Copied out before the return code is looked at, because after DB_BUFFER_SMALL the size field
	// holds the number of bytes needed.
	if (sizep != nullptr)
		*sizep = dest.size;
	if (ret != 0)
		return {};
	buf.resize(dest.size);
	return buf;
}

// Decodes bytes after (pk, pd): the return code and "key/data".
int
decode(const std::string &pk, const std::string &pd,
    const std::vector<uint8_t> &bytes, std::string *out, uint32_t *used)
{
	DBT a = dbt(pk), b = dbt(pd), in, k, d;
	std::vector<uint8_t> copy(bytes);
	std::vector<char> kb(64), db(64);
	memset(&in, 0, sizeof(in));
	in.data = copy.data();
	// On the way in this is the number of bytes available; after a successful call it is the
	// number consumed, which goes to *used.
	in.size = (uint32_t)copy.size();
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	k.data = kb.data();
	k.ulen = 64;
	k.flags = DB_DBT_USERMEM;
	d.data = db.data();
	d.ulen = 64;
	d.flags = DB_DBT_USERMEM;
	// On failure *out and *used keep what they held, so callers may read them only after a return
	// of 0.
	int ret = __bam_prefix_decompress(nullptr, &a, &b, &in, &k, &d);
	if (ret == 0) {
		*out = str(k) + "/" + str(d);
		*used = in.size;
	}
	return ret;
}

TEST(PrefixEncoding, PairBytes)
{
	// A new key is written as shared prefix length, suffix length, data length, then both byte
	// strings. "apricot" after "apple" shares "ap": 02, 05 for "ricot", 06 for "orange". A
	// repeated key is written as FC, then the data's shared prefix and suffix lengths: "ornate"
	// after "orange" is FC 02 04 "nate". Even an identical pair takes three bytes, FC 03 00.
	const struct {
		const char *pk, *pd, *k, *d, *bytes;
	} cases[] = {
	    {"apple", "red", "apricot", "orange",
		"02 05 06 72 69 63 6F 74 6F 72 61 6E 67 65"},
	    {"apricot", "orange", "apricot", "ornate",
		"FC 02 04 6E 61 74 65"},
	    {"apple", "red", "apple", "red", "FC 03 00"},
	    {"apple", "red", "app", "xy", "03 00 02 78 79"},
	    {"apple", "red", "", "", "00 00 00"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.k) + "/" + c.d);
		std::vector<uint8_t> want = hex(c.bytes);
		EXPECT_EQ(encode(c.pk, c.pd, c.k, c.d), want);
		std::string out;
		uint32_t used = 0;
		ASSERT_EQ(decode(c.pk, c.pd, want, &out, &used), 0);
		EXPECT_EQ(out, std::string(c.k) + "/" + c.d);
		EXPECT_EQ(used, want.size());
	}
}

TEST(PrefixEncoding, RoomAndRefusals)
{
	int ret;
	uint32_t size;
	// 14 bytes fit in exactly 14, not in 13; the size needed is set.
	EXPECT_EQ(encode("apple", "red", "apricot", "orange", 14, &ret).size(),
	    14u);
	EXPECT_EQ(ret, 0);
	encode("apple", "red", "apricot", "orange", 13, &ret, &size);
	EXPECT_EQ(ret, DB_BUFFER_SMALL);
	EXPECT_EQ(size, 14u);

	// Each entry breaks one bound the decoder has to check before copying. In "suffix past the
	// end" the lengths ask for 5 + 1 bytes and two remain; in the data prefix case 5 bytes are to
	// be taken from "red", which has three.
	const struct {
		const char *what, *pk, *pd, *bytes;
	} bad[] = {
	    {"empty", "apple", "red", ""},
	    {"key prefix longer than the previous key", "ab", "x",
		"05 01 01 61 62"},
	    {"suffix past the end", "apple", "red", "02 05 01 72 69"},
	    {"data past the end", "apple", "red", "02 01 09 72 69"},
	    {"data prefix longer than the previous data", "a", "red",
		"FC 05 00"},
	    {"repeat without its lengths", "a", "red", "FC"},
	    {"invalid integer", "a", "red", "FD 00 00"},
	};
	for (const auto &b : bad) {
		SCOPED_TRACE(b.what);
		std::string out;
		uint32_t used;
		EXPECT_EQ(decode(b.pk, b.pd, hex(b.bytes), &out, &used), EINVAL);
	}
}

TEST(PrefixEncoding, DupCompareReadsTheFirstItemOnly)
{
	PageEnv e;
	Tree t(e, "dupcmp.db", DB_BTREE, [](DB *d) {
		EXPECT_EQ(d->set_flags(d, DB_DUPSORT), 0);
		EXPECT_EQ(d->set_bt_compress(d, nullptr, nullptr), 0);
	});
	ASSERT_EQ(t.open_ret, 0) << e.cap.all_errors();
	// Each run opens with a length and that many bytes of data: "red", "red" and "ree". The first
	// two differ only after that item and must compare equal; the third differs in the item's last
	// byte.
	std::vector<uint8_t> a = hex("03 72 65 64 02 05 01 41"),
	    b = hex("03 72 65 64 FC 00 00"), c = hex("03 72 65 65");
	DBT da, db_, dc;
	memset(&da, 0, sizeof(da));
	db_ = dc = da;
	da.data = a.data();
	da.size = (uint32_t)a.size();
	db_.data = b.data();
	db_.size = (uint32_t)b.size();
	dc.data = c.data();
	dc.size = (uint32_t)c.size();
	EXPECT_EQ(__bam_compressed_dup_compare(t.dbp, &da, &db_), 0);
	EXPECT_LT(__bam_compressed_dup_compare(t.dbp, &da, &dc), 0);
}

TEST(CompressSettings, Messages)
{
	// Two null functions select the default encoding and are accepted elsewhere in these tests, so
	// the first case is refused for giving just one of the two. The other cases set the
	// conflicting flag first, and the refusal then comes from set_bt_compress.
	const struct {
		const char *what;
		std::function<int(DB *)> call;
		const char *message;
	} cases[] = {
	    {"one function",
		[](DB *d) {
			return d->set_bt_compress(d, __bam_prefix_compress,
			    nullptr);
		},
		"to enable compression you need to supply both function arguments"},
	    {"record numbers",
		[](DB *d) {
			EXPECT_EQ(d->set_flags(d, DB_RECNUM), 0);
			return d->set_bt_compress(d, nullptr, nullptr);
		},
		"compression cannot be used with DB_RECNUM"},
	    {"unsorted duplicates",
		[](DB *d) {
			EXPECT_EQ(d->set_flags(d, DB_DUP), 0);
			return d->set_bt_compress(d, nullptr, nullptr);
		},
		"compression cannot be used with DB_DUP without DB_DUPSORT"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		// A fresh environment for each case keeps an earlier case's message from satisfying the
		// search below.
		PageEnv e;
		DB *dbp = nullptr;
		ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
		EXPECT_EQ(c.call(dbp), EINVAL);
		EXPECT_NE(e.cap.all_errors().find(c.message), std::string::npos)
		    << e.cap.all_errors();
		EXPECT_EQ(dbp->close(dbp, 0), 0);
	}
}

} // namespace

namespace {

// Salvage of the compressed file at path without an environment: the
// verifier's code, and what it printed in *out.
int
salvage_compressed(const std::string &path, std::string *out)
{
	DB *dbp = nullptr;
	EXPECT_EQ(db_create(&dbp, nullptr, 0), 0);
	EXPECT_EQ(dbp->set_bt_compress(dbp, nullptr, nullptr), 0);
	FILE *fp = tmpfile();
	// The verify call uses up the handle whatever it returns, so no close follows.
	int ret = dbp->verify(dbp, path.c_str(), nullptr, fp, DB_SALVAGE);
	fflush(fp);
	// The stream was written last, so it has to be flushed and repositioned before it can be read
	// back.
	rewind(fp);
	out->clear();
	for (int c; (c = fgetc(fp)) != EOF;)
		*out += (char)c;
	fclose(fp);
	return ret;
}

TEST(CompressSalvage, PrintsThePairsOfEveryRun)
{
	PageEnv e;
	std::string path;
	{
		Tree t(e, "s.db", DB_BTREE, [](DB *d) {
			EXPECT_EQ(d->set_pagesize(d, 512), 0);
			EXPECT_EQ(d->set_bt_compress(d, nullptr, nullptr), 0);
		});
		ASSERT_EQ(t.open_ret, 0);
		// Neighbouring keys share nearly everything, yet a pair still takes at least ten bytes
		// (three lengths, one key byte, six data bytes). 200 pairs thus need some 2000 bytes and
		// spread over several 512-byte leaves, so the salvage has to expand more than one run.
		for (int i = 0; i < 200; ++i)
			ASSERT_EQ(t.put("shared/prefix/key" + std::to_string(
			    1000 + i), "value" + std::to_string(i)), 0);
	}
	path = e.home.path() + "/s.db";
	std::string s;
	EXPECT_EQ(salvage_compressed(path, &s), 0);
	for (int i : {0, 57, 199}) {
		std::string k = "shared/prefix/key" + std::to_string(1000 + i);
		std::string line;
		for (char ch : k) {
			char hx[3];
			// The cast keeps a negative char from being widened to more than two digits.
			snprintf(hx, sizeof(hx), "%02x", (unsigned char)ch);
			line += hx;
		}
		EXPECT_NE(s.find(" " + line + "\n"), std::string::npos) << k;
	}
	EXPECT_EQ(s.find("UNKNOWN"), std::string::npos);
}

} // namespace

namespace {

// A run stored straight on the raw tree: its head announces more bytes
// than it holds.
void
put_bad_run(Tree &t, const char *key)
{
	// The leading 09 promises nine bytes, but only the two bytes 61 62 follow.
	std::vector<uint8_t> bad = hex("09 61 62");
	DBT k = dbt(key), d;
	memset(&d, 0, sizeof(d));
	d.data = bad.data();
	d.size = (uint32_t)bad.size();
	DBC *raw = t.cursor();
	ASSERT_EQ(__dbc_put_core(raw, &k, &d, DB_KEYLAST), 0);
	EXPECT_EQ(raw->close(raw), 0);
}

TEST(CompressDamage, ARunLongerThanItsBytesIsAPageFormatError)
{
	PageEnv e;
	Tree t(e, "d.db", DB_BTREE, [](DB *d) {
		EXPECT_EQ(d->set_bt_compress(d, nullptr, nullptr), 0);
	});
	ASSERT_EQ(t.open_ret, 0);
	put_bad_run(t, "a");
	DBC *c = t.cursor();
	std::string out;
	// Here the damage comes from a stored page, so the cursor reports DB_RUNRECOVERY and not the
	// EINVAL that the pair decoder gives for bad input. The environment counts as failed from then
	// on, which is why the result of the close is dropped.
	EXPECT_EQ(cget(c, DB_FIRST, &out), DB_RUNRECOVERY);
	EXPECT_NE(e.cap.all_errors().find("illegal page type or format"),
	    std::string::npos);
	(void)c->close(c);
}

TEST(CompressDamage, SalvagePrintsUnknownDataForABadRun)
{
	PageEnv e;
	std::string path = e.home.path() + "/v.db";
	{
		Tree t(e, "v.db", DB_BTREE, [](DB *d) {
			EXPECT_EQ(d->set_bt_compress(d, nullptr, nullptr), 0);
		});
		ASSERT_EQ(t.open_ret, 0);
		ASSERT_EQ(t.put("good", "pair"), 0);
		put_bad_run(t, "zz");
	}
	std::string s;
	// The bad run makes the verdict DB_VERIFY_BAD, but the salvage goes on: the intact pair is
	// printed in full, and the damaged one keeps its key and gets placeholder data.
	EXPECT_EQ(salvage_compressed(path, &s), DB_VERIFY_BAD);
	// "good" / "pair", then "zz" / "UNKNOWN_DATA", in hexadecimal.
	EXPECT_NE(s.find(" 676f6f64\n 70616972\n"), std::string::npos) << s;
	EXPECT_NE(s.find(" 7a7a\n 554e4b4e4f574e5f44415441\n"),
	    std::string::npos) << s;
}

} // namespace
