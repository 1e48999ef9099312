// The replication wire format: golden bytes of every body structure and
// of the control header in the forms of version 5, 4 and 3 peers; every
// decode of a truncated input and every encode into too little room; bulk
// buffers walked record by record; the type translation for version-3
// peers and the type names.
#include "kdb_int.h"
#include "rep/rep_wire.h"

#include "../support/scratch_env.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using kvtest::Captured;

// An environment handle that is never opened: the codecs need only its
// error channel.
struct WireEnv {
	kvtest::ScratchEnv scratch;
	Captured &cap = scratch.cap;
	DB_ENV *dbenv = nullptr;
	WireEnv()
	{
		EXPECT_EQ(scratch.create(), 0);
		dbenv = scratch.get();
	}
	ENV *env() { return dbenv->env; }
};

std::string
hex(const uint8_t *p, size_t n)
{
	static const char digits[] = "0123456789abcdef";
	std::string s;
	for (size_t i = 0; i < n; ++i) {
		s += digits[p[i] >> 4];
		s += digits[p[i] & 0xf];
	}
	return s;
}

std::string
hex(const std::string &b)
{
	return hex((const uint8_t *)b.data(), b.size());
}

// The bytes of a u32 as this host stores it, in hex.
std::string
host32(uint32_t v)
{
	return hex((const uint8_t *)&v, 4);
}

DBT
dbt_of(const char *s, size_t n)
{
	DBT d;
	memset(&d, 0, sizeof(d));
	d.data = (void *)s;
	d.size = (uint32_t)n;
	return d;
}

// One structure under test: its encoder and decoder wrapped so that one
// table holds all nine, with a sample value and its version-5 bytes.
struct Codec {
	const char *name;
	std::function<int(ENV *, uint8_t *, size_t, size_t *)> encode;
	// Decodes, then encodes the decoded record again (empty on error).
	std::function<int(ENV *, const uint8_t *, size_t, std::string *)>
	    decode_reencode;
	std::string golden;
};

template <typename T>
Codec
fixed_codec(const char *name, T value,
    int (*enc)(ENV *, const T *, uint8_t *, size_t, size_t *),
    int (*dec)(ENV *, T *, const uint8_t *, size_t, const uint8_t **),
    std::string golden)
{
	Codec c;
	c.name = name;
	c.encode = [value, enc](ENV *env, uint8_t *buf, size_t cap,
	    size_t *lenp) { return enc(env, &value, buf, cap, lenp); };
	c.decode_reencode = [enc, dec](ENV *env, const uint8_t *p, size_t n,
	    std::string *out) {
		T v;
		memset(&v, 0, sizeof(v));
		const uint8_t *next = nullptr;
		int ret = dec(env, &v, p, n, &next);
		if (ret != 0)
			return ret;
		EXPECT_EQ(next, p + n) << "next pointer";
		std::string b(n, '\0');
		size_t len = 0;
		EXPECT_EQ(enc(env, &v, (uint8_t *)&b[0], n, &len), 0);
		b.resize(len);
		*out = b;
		return 0;
	};
	c.golden = golden;
	return c;
}

template <typename T>
Codec
versioned_codec(const char *name, uint32_t version, T value,
    int (*enc)(ENV *, uint32_t, const T *, uint8_t *, size_t, size_t *),
    int (*dec)(ENV *, uint32_t, T **, const uint8_t *, size_t,
    const uint8_t **), std::string golden)
{
	Codec c;
	c.name = name;
	c.encode = [value, enc, version](ENV *env, uint8_t *buf, size_t cap,
	    size_t *lenp) { return enc(env, version, &value, buf, cap, lenp); };
	c.decode_reencode = [enc, dec, version](ENV *env, const uint8_t *p,
	    size_t n, std::string *out) {
		T *v = reinterpret_cast<T *>(1);
		const uint8_t *next = nullptr;
		int ret = dec(env, version, &v, p, n, &next);
		if (ret != 0) {
			EXPECT_EQ(v, nullptr) << "handed out on failure";
			return ret;
		}
		EXPECT_EQ(next, p + n) << "next pointer";
		std::string b(n, '\0');
		size_t len = 0;
		EXPECT_EQ(enc(env, version, v, (uint8_t *)&b[0], n, &len), 0);
		b.resize(len);
		__os_free(env, v);
		*out = b;
		return 0;
	};
	c.golden = golden;
	return c;
}

const char UID[] = "0123456789abcdefghij";	// A 20-byte file id.
const char NAME[] = "a.db";			// With its NUL: 5 bytes.

std::vector<Codec>
codecs()
{
	__rep_control_args ctl = { 5, 16, { 3, 0x1234 }, REP_LOG, 7,
	    0x11223344, 999999999, REPCTL_PERM | REPCTL_LEASE };
	__rep_bulk_args bulk;
	memset(&bulk, 0, sizeof(bulk));
	bulk.len = 3;
	bulk.lsn = { 1, 28 };
	bulk.bulkdata = dbt_of("rec", 3);
	__rep_fileinfo_args fi;
	memset(&fi, 0, sizeof(fi));
	fi.pgsize = 4096;
	fi.pgno = 1;
	fi.max_pgno = 2;
	fi.filenum = 3;
	fi.file_flags = FILEINFO_DB_LITTLE_ENDIAN;
	fi.type = DB_BTREE;
	fi.db_flags = 0x1000;
	fi.uid = dbt_of(UID, 20);
	fi.info = dbt_of(NAME, sizeof(NAME));
	__rep_fileinfo_args empty;
	memset(&empty, 0, sizeof(empty));
	empty.pgsize = 512;
	__rep_update_args up = { { 3, 28 }, 16, 2 };

	std::string ctl5 = "00000005" "00000010" "00000003" "00001234"
	    "0000000b" "00000007" "11223344" "3b9ac9ff" "00000030";
	std::string fi5 = "00001000" "00000001" "00000002" "00000003"
	    "00000001" "00000001" "00001000" "00000014" + hex(UID) +
	    "00000005" "612e646200";
	std::string fi4 = host32(4096) + host32(1) + host32(2) + host32(3) +
	    host32(1) + host32(1) + host32(0x1000) + host32(20) + hex(UID) +
	    host32(5) + "612e646200";
	return {
		fixed_codec("__rep_control", ctl, __rep_control_encode,
		    __rep_control_decode, ctl5),
		fixed_codec("__rep_bulk", bulk, __rep_bulk_encode,
		    __rep_bulk_decode,
		    "00000003" "00000001" "0000001c" "00000003" "726563"),
		fixed_codec("__rep_egen", __rep_egen_args{ 0x01020304 },
		    __rep_egen_encode, __rep_egen_decode, "01020304"),
		versioned_codec("__rep_fileinfo", 5, fi,
		    __rep_fileinfo_encode, __rep_fileinfo_decode, fi5),
		versioned_codec("__rep_fileinfo", 4, fi,
		    __rep_fileinfo_encode, __rep_fileinfo_decode, fi4),
		versioned_codec("__rep_fileinfo", 5, empty,
		    __rep_fileinfo_encode, __rep_fileinfo_decode,
		    "00000200" + std::string(64, '0')),
		fixed_codec("__rep_grant_info",
		    __rep_grant_info_args{ 100, 200 },
		    __rep_grant_info_encode, __rep_grant_info_decode,
		    "00000064" "000000c8"),
		fixed_codec("__rep_logreq", __rep_logreq_args{ { 2, 0x80 } },
		    __rep_logreq_encode, __rep_logreq_decode,
		    "00000002" "00000080"),
		fixed_codec("__rep_newfile", __rep_newfile_args{ 16 },
		    __rep_newfile_encode, __rep_newfile_decode, "00000010"),
		versioned_codec("__rep_update", 5, up, __rep_update_encode,
		    __rep_update_decode,
		    "00000003" "0000001c" "00000010" "00000002"),
		versioned_codec("__rep_update", 3, up, __rep_update_encode,
		    __rep_update_decode,
		    host32(3) + host32(28) + host32(16) + host32(2)),
		fixed_codec("__rep_vote_info",
		    __rep_vote_info_args{ 9, 3, 2, 100, 0xdeadbeef },
		    __rep_vote_info_encode, __rep_vote_info_decode,
		    "00000009" "00000003" "00000002" "00000064" "deadbeef"),
	};
}

// Each structure encodes to its golden bytes, decodes back to the same
// record, and refuses an output buffer one byte short without writing.
TEST(RepWire, BodiesEncodeToTheirGoldenBytes)
{
	WireEnv w;
	for (const Codec &c : codecs()) {
		SCOPED_TRACE(c.name);
		size_t n = c.golden.size() / 2;
		std::string buf(n + 8, '\x5a');
		size_t len = 0;
		ASSERT_EQ(c.encode(w.env(), (uint8_t *)&buf[0], buf.size(),
		    &len), 0);
		ASSERT_EQ(len, n);
		EXPECT_EQ(hex((const uint8_t *)buf.data(), len), c.golden);
		EXPECT_EQ(buf.substr(n), std::string(8, '\x5a'));

		std::string again;
		ASSERT_EQ(c.decode_reencode(w.env(),
		    (const uint8_t *)buf.data(), len, &again), 0)
		    << w.cap.all_errors();
		EXPECT_EQ(hex(again), c.golden);

		std::string small(n, '\x5a');
		EXPECT_EQ(c.encode(w.env(), (uint8_t *)&small[0], n - 1, &len),
		    ENOMEM);
		EXPECT_EQ(small, std::string(n, '\x5a')) << "wrote when short";
		EXPECT_TRUE(w.cap.errors.empty()) << w.cap.all_errors();
	}
}

// Every prefix of every structure fails to decode with the structure's
// message, and the bytes past the prefix are never read: the prefix is
// copied into a buffer of exactly its size, which the sanitizers watch.
TEST(RepWire, EveryTruncationIsRefusedWithTheStructuresMessage)
{
	WireEnv w;
	for (const Codec &c : codecs()) {
		SCOPED_TRACE(c.name);
		size_t n = c.golden.size() / 2;
		std::string full(n, '\0');
		size_t len = 0;
		ASSERT_EQ(c.encode(w.env(), (uint8_t *)&full[0], n, &len), 0);
		for (size_t cut = 0; cut < n; ++cut) {
			std::vector<uint8_t> part(full.begin(),
			    full.begin() + (long)cut);
			std::string out;
			w.cap.errors.clear();
			EXPECT_EQ(c.decode_reencode(w.env(), part.data(), cut,
			    &out), EINVAL) << cut << " bytes";
			ASSERT_EQ(w.cap.errors.size(), 1u) << cut;
			EXPECT_EQ(w.cap.errors[0],
			    std::string("Not enough input bytes to fill a ") +
			    c.name + " message");
		}
	}
}

// Sizes a peer chooses: a file id longer than the message, a size near
// 2^32, and a 36-byte input whose uid size says 20.
TEST(RepWire, FileinfoSizesAreBoundedByTheInput)
{
	WireEnv w;
	struct {
		const char *what;
		uint32_t uid_size, info_size;
		size_t extra;		// Bytes after the fixed part.
	} cases[] = {
		{ "uid size 20, no bytes", 20, 0, 0 },
		{ "uid size 2^32-1", 0xffffffffU, 0, 64 },
		{ "info size 2^32-1", 0, 0xffffffffU, 64 },
		{ "info one byte longer than what is left", 0, 65, 64 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		std::vector<uint8_t> b(36 + c.extra, 0);
		uint8_t *p = &b[28];
		for (int i = 0; i < 4; ++i)
			p[i] = (uint8_t)(c.uid_size >> (24 - 8 * i));
		if (c.extra >= 4 && c.uid_size == 0)
			for (int i = 0; i < 4; ++i)
				b[32 + i] =
				    (uint8_t)(c.info_size >> (24 - 8 * i));
		// Without extra bytes the info size sits at 32..35.
		__rep_fileinfo_args *fi = nullptr;
		w.cap.errors.clear();
		EXPECT_EQ(__rep_fileinfo_decode(w.env(), DB_REPVERSION, &fi,
		    b.data(), b.size(), nullptr), EINVAL);
		EXPECT_EQ(fi, nullptr);
		EXPECT_TRUE(w.cap.has_error("Not enough input bytes to fill "
		    "a __rep_fileinfo message"));
	}
}

// A bulk buffer of three records is walked to its exact end; a buffer
// whose last record claims more bytes than remain stops with EINVAL.
TEST(RepWire, BulkBufferWalksToItsEnd)
{
	WireEnv w;
	const char *recs[] = { "first", "", "the third record" };
	std::string buf;
	for (uint32_t i = 0; i < 3; ++i) {
		__rep_bulk_args b;
		memset(&b, 0, sizeof(b));
		b.len = (uint32_t)strlen(recs[i]);
		b.lsn = { 1, 100 * (i + 1) };
		b.bulkdata = dbt_of(recs[i], b.len);
		std::string one(16 + b.len, '\0');
		size_t len = 0;
		ASSERT_EQ(__rep_bulk_encode(w.env(), &b, (uint8_t *)&one[0],
		    one.size(), &len), 0);
		buf += one;
	}

	for (size_t cut : { (size_t)0, (size_t)1 }) {
		std::vector<uint8_t> part(buf.begin(),
		    buf.end() - (long)cut);
		const uint8_t *p = part.data(), *end = p + part.size();
		std::vector<std::string> got;
		int ret = 0;
		while (p < end) {
			__rep_bulk_args b;
			if ((ret = __rep_bulk_decode(w.env(), &b, p,
			    (size_t)(end - p), &p)) != 0)
				break;
			EXPECT_EQ(b.lsn.file, 1u);
			EXPECT_EQ(b.lsn.offset, 100u * (got.size() + 1));
			EXPECT_EQ(b.len, b.bulkdata.size);
			got.push_back(std::string((const char *)b.bulkdata.data,
			    b.bulkdata.size));
		}
		if (cut == 0) {
			EXPECT_EQ(ret, 0);
			EXPECT_EQ(p, end);
			EXPECT_EQ(got, (std::vector<std::string>{ recs[0],
			    recs[1], recs[2] }));
		} else {
			EXPECT_EQ(ret, EINVAL);
			EXPECT_EQ(got.size(), 2u);
		}
	}
}

// The control header in each peer's form: written for the version in the
// header, read back from any of them; version 3 carries REPCTL_INIT as
// 0x02; reading never changes the caller's bytes.
TEST(RepWire, ControlHeaderFormsOfOlderPeers)
{
	WireEnv w;
	struct {
		uint32_t version;
		uint32_t flags, wire_flags;
		uint32_t sec, nsec;	// As read back.
		std::string golden;
	} cases[] = {
		{ 5, REPCTL_INIT | REPCTL_PERM, REPCTL_INIT | REPCTL_PERM,
		  77, 88,
		  "00000005" "00000010" "00000002" "00000100" "0000000d"
		  "00000009" "0000004d" "00000058" "00000028" },
		{ 4, REPCTL_INIT | REPCTL_PERM, REPCTL_INIT | REPCTL_PERM,
		  77, 88,
		  host32(4) + host32(16) + host32(2) + host32(0x100) +
		  host32(13) + host32(9) +
		  hex([] { uint64_t s = 77; std::string b(8, '\0');
		      memcpy(&b[0], &s, 8); return b; }()) +
		  host32(88) + "00000000" + host32(0x28) + "00000000" },
		{ 3, REPCTL_INIT | REPCTL_PERM, REPCTL_INIT_V3 | REPCTL_PERM,
		  0, 0,
		  host32(3) + host32(16) + host32(2) + host32(0x100) +
		  host32(13) + host32(9) + host32(0x22) },
		{ 3, REPCTL_PERM, REPCTL_PERM, 0, 0,
		  host32(3) + host32(16) + host32(2) + host32(0x100) +
		  host32(13) + host32(9) + host32(0x20) },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.version);
		__rep_control_args ctl = { c.version, 16, { 2, 0x100 },
		    REP_LOG_REQ, 9, 77, 88, c.flags };
		size_t n = c.golden.size() / 2;
		std::vector<uint8_t> buf(n);
		size_t len = 0;
		EXPECT_EQ(__rep_control_write(w.env(), &ctl, buf.data(), n - 1,
		    &len), ENOMEM);
		ASSERT_EQ(__rep_control_write(w.env(), &ctl, buf.data(), n,
		    &len), 0);
		ASSERT_EQ(len, n);
		EXPECT_EQ(hex(buf.data(), n), c.golden);

		std::vector<uint8_t> before = buf;
		__rep_control_args back;
		memset(&back, 0xff, sizeof(back));
		ASSERT_EQ(__rep_control_read(w.env(), &back, buf.data(), n), 0);
		EXPECT_EQ(buf, before) << "the caller's bytes changed";
		EXPECT_EQ(back.rep_version, c.version);
		EXPECT_EQ(back.log_version, 16u);
		EXPECT_EQ(back.lsn.file, 2u);
		EXPECT_EQ(back.lsn.offset, 0x100u);
		EXPECT_EQ(back.rectype, (uint32_t)REP_LOG_REQ);
		EXPECT_EQ(back.gen, 9u);
		EXPECT_EQ(back.msg_sec, c.sec);
		EXPECT_EQ(back.msg_nsec, c.nsec);
		EXPECT_EQ(back.ctlflags, c.flags);

		for (size_t cut = 0; cut < n; ++cut) {
			std::vector<uint8_t> part(buf.begin(),
			    buf.begin() + (long)cut);
			w.cap.errors.clear();
			EXPECT_EQ(__rep_control_read(w.env(), &back,
			    part.data(), cut), EINVAL) << cut;
			EXPECT_TRUE(w.cap.has_error("Not enough input bytes to "
			    "fill a __rep_control message")) << cut;
		}
	}
}

// Version 3 numbers its types without LEASE_GRANT and START_SYNC;
// version 4 numbers them as 5 does; versions 0 to 2 are never spoken.
TEST(RepWire, TypeTranslationForOlderPeers)
{
	struct {
		uint32_t type, v3;
	} rows[] = {
		{ REP_ALIVE, 1 }, { REP_FILE_REQ, 9 },
		{ REP_LEASE_GRANT, 0 }, { REP_LOG, 10 },
		{ REP_REREQUEST, 22 }, { REP_START_SYNC, 0 },
		{ REP_UPDATE, 23 }, { REP_VOTE1, 28 }, { REP_VOTE2, 29 },
	};
	for (const auto &r : rows) {
		EXPECT_EQ(__rep_type_to_old(3, r.type), r.v3) << r.type;
		if (r.v3 != 0) {
			EXPECT_EQ(__rep_type_from_old(3, r.v3), r.type);
		}
	}
	for (uint32_t t = 0; t <= REP_MAX_TYPE; ++t) {
		EXPECT_EQ(__rep_type_to_old(4, t), t);
		EXPECT_EQ(__rep_type_from_old(4, t), t);
		for (uint32_t v = 0; v < 3; ++v) {
			EXPECT_EQ(__rep_type_to_old(v, t), 0u);
			EXPECT_EQ(__rep_type_from_old(v, t), 0u);
		}
		uint32_t old = __rep_type_to_old(3, t);
		if (old != 0) {
			EXPECT_EQ(__rep_type_from_old(3, old), t);
		}
	}
	for (uint32_t t : { 30u, 31u, 32u, 0xffffffffU })
		EXPECT_EQ(__rep_type_from_old(3, t), 0u) << t;
	EXPECT_EQ(__rep_type_to_old(3, 32), 0u);
	EXPECT_EQ(__rep_type_to_old(4, 0xffffffffU), 0u);
}

TEST(RepWire, TypeNamesAndVersionMap)
{
	struct {
		uint32_t type;
		const char *name;
	} names[] = {
		{ 0, "NOTYPE" }, { REP_ALIVE, "alive" },
		{ REP_LEASE_GRANT, "lease_grant" },
		{ REP_UPDATE_REQ, "update_req" }, { REP_VOTE2, "vote2" },
		{ 32, "NOTYPE" },
	};
	for (const auto &n : names)
		EXPECT_STREQ(__rep_type_name(n.type), n.name);
	EXPECT_STREQ(__rep_type_name(__rep_type_from_old(3, 29)), "vote2");

	struct {
		uint32_t log, rep;
	} versions[] = {
		{ 10, 0 }, { 11, 3 }, { 12, 3 }, { 13, 4 }, { 14, 5 },
		{ 15, 0 }, { 16, 5 }, { 17, 0 },
	};
	for (const auto &v : versions)
		EXPECT_EQ(__rep_log_to_rep_version(v.log), v.rep) << v.log;
}

} // namespace

namespace {

// The bookkeeping database orders its keys, control headers in host
// layout, by the LSN they carry; a key too short for one sorts first.
TEST(RepWire, BookkeepingKeysSortByLsn)
{
	static_assert(offsetof(__rep_control_args, lsn) == 8,
	    "the key's LSN is at byte 8");
	struct {
		DB_LSN a, b;
		int want;
	} cases[] = {
		{ { 1, 10 }, { 1, 10 }, 0 }, { { 1, 10 }, { 1, 11 }, -1 },
		{ { 2, 0 }, { 1, 0xffffffffU }, 1 },
		{ { 0xffffffffU, 0 }, { 1, 0 }, 1 },
	};
	for (const auto &c : cases) {
		__rep_control_args ka, kb;
		memset(&ka, 0xee, sizeof(ka));
		memset(&kb, 0x11, sizeof(kb));
		ka.lsn = c.a;
		kb.lsn = c.b;
		DBT a = dbt_of((const char *)&ka, sizeof(ka));
		DBT b = dbt_of((const char *)&kb, sizeof(kb));
		EXPECT_EQ(__rep_lsn_key_compare(nullptr, &a, &b), c.want);
		EXPECT_EQ(__rep_lsn_key_compare(nullptr, &b, &a), -c.want);
	}
	std::vector<char> shortkey(15, '\x7f');
	__rep_control_args k;
	memset(&k, 0, sizeof(k));
	k.lsn = { 1, 1 };
	DBT s = dbt_of(shortkey.data(), shortkey.size());
	DBT full = dbt_of((const char *)&k, sizeof(k));
	EXPECT_EQ(__rep_lsn_key_compare(nullptr, &s, &full), -1);
}

} // namespace
