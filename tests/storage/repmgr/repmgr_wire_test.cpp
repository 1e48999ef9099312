// The replication manager's frames and handshake bytes: golden bytes of
// each marshalled structure, every truncated decode, the version-1 forms,
// version choice, handshake record splitting, frames with their vectors
// and flat copies, and the site descriptor.
#include "kdb_int.h"
#include "repmgr/repmgr_int.h"

#include "../support/storage_support.h"

#include <arpa/inet.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using kvtest::Captured;

struct WireEnv {
	Captured cap;
	DB_ENV *dbenv = nullptr;
	WireEnv()
	{
		EXPECT_EQ(db_env_create(&dbenv, 0), 0);
		kvtest::capture_into(dbenv, &cap);
	}
	~WireEnv() { (void)dbenv->close(dbenv, 0); }
	ENV *env() { return dbenv->env; }
};

std::vector<uint8_t>
bytes(std::initializer_list<int> l)
{
	std::vector<uint8_t> v;
	for (int b : l)
		v.push_back((uint8_t)b);
	return v;
}

// Each structure: its golden bytes, an encode of a sample record, and a
// decode that must give back the same record.
struct StructCase {
	const char *name;
	std::vector<uint8_t> golden;
	std::function<void(ENV *, uint8_t *)> encode;
	std::function<int(ENV *, const uint8_t *, size_t, const uint8_t **)>
	    decode_and_check;
};

TEST(RepmgrWire, StructuresEncodeToGoldenBytesAndDecodeBack)
{
	const std::vector<StructCase> cases = {
	    {"__repmgr_handshake",
		bytes({0x12, 0x34, 0, 0, 0, 100, 0, 0, 0, 1}),
		[](ENV *env, uint8_t *bp) {
			__repmgr_handshake_args a = {0x1234, 100,
			    REPMGR_SUBORDINATE};
			__repmgr_handshake_encode(env, &a, bp);
		},
		[](ENV *env, const uint8_t *bp, size_t n, const uint8_t **np) {
			__repmgr_handshake_args a = {};
			int ret = __repmgr_handshake_decode(env, &a, bp, n, np);
			if (ret == 0) {
				EXPECT_EQ(a.port, 0x1234);
				EXPECT_EQ(a.priority, 100u);
				EXPECT_EQ(a.flags, (uint32_t)REPMGR_SUBORDINATE);
			}
			return ret;
		}},
	    {"__repmgr_v2handshake", bytes({0x12, 0x34, 0x01, 0x02, 0x03, 0x04}),
		[](ENV *env, uint8_t *bp) {
			__repmgr_v2handshake_args a = {0x1234, 0x01020304};
			__repmgr_v2handshake_encode(env, &a, bp);
		},
		[](ENV *env, const uint8_t *bp, size_t n, const uint8_t **np) {
			__repmgr_v2handshake_args a = {};
			int ret = __repmgr_v2handshake_decode(env, &a, bp, n, np);
			if (ret == 0) {
				EXPECT_EQ(a.port, 0x1234);
				EXPECT_EQ(a.priority, 0x01020304u);
			}
			return ret;
		}},
	    {"__repmgr_ack",
		bytes({0, 0, 0, 7, 0, 0, 0, 2, 0, 1, 0x86, 0xa0}),
		[](ENV *env, uint8_t *bp) {
			__repmgr_ack_args a = {7, {2, 100000}};
			__repmgr_ack_encode(env, &a, bp);
		},
		[](ENV *env, const uint8_t *bp, size_t n, const uint8_t **np) {
			__repmgr_ack_args a = {};
			int ret = __repmgr_ack_decode(env, &a, bp, n, np);
			if (ret == 0) {
				EXPECT_EQ(a.generation, 7u);
				EXPECT_EQ(a.lsn.file, 2u);
				EXPECT_EQ(a.lsn.offset, 100000u);
			}
			return ret;
		}},
	    {"__repmgr_version_proposal", bytes({0, 0, 0, 1, 0, 0, 0, 3}),
		[](ENV *env, uint8_t *bp) {
			__repmgr_version_proposal_args a = {1, 3};
			__repmgr_version_proposal_encode(env, &a, bp);
		},
		[](ENV *env, const uint8_t *bp, size_t n, const uint8_t **np) {
			__repmgr_version_proposal_args a = {};
			int ret =
			    __repmgr_version_proposal_decode(env, &a, bp, n, np);
			if (ret == 0) {
				EXPECT_EQ(a.min, 1u);
				EXPECT_EQ(a.max, 3u);
			}
			return ret;
		}},
	    {"__repmgr_version_confirmation", bytes({0, 0, 0, 3}),
		[](ENV *env, uint8_t *bp) {
			__repmgr_version_confirmation_args a = {3};
			__repmgr_version_confirmation_encode(env, &a, bp);
		},
		[](ENV *env, const uint8_t *bp, size_t n, const uint8_t **np) {
			__repmgr_version_confirmation_args a = {};
			int ret = __repmgr_version_confirmation_decode(env, &a,
			    bp, n, np);
			if (ret == 0) {
				EXPECT_EQ(a.version, 3u);
			}
			return ret;
		}},
	};

	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		WireEnv w;
		std::vector<uint8_t> out(c.golden.size() + 4, 0xee);
		c.encode(w.env(), out.data());
		EXPECT_EQ(std::vector<uint8_t>(out.begin(),
		    out.begin() + (long)c.golden.size()), c.golden);
		// Nothing is written beyond the wire size.
		EXPECT_EQ(out[c.golden.size()], 0xee);

		// Decoding with extra bytes behind: allowed, next points at them.
		std::vector<uint8_t> in = c.golden;
		in.push_back(0x55);
		const uint8_t *next = nullptr;
		EXPECT_EQ(c.decode_and_check(w.env(), in.data(), in.size(),
		    &next), 0);
		EXPECT_EQ(next, in.data() + c.golden.size());

		// Every truncation fails with the structure's message.
		for (size_t n = 0; n < c.golden.size(); ++n) {
			w.cap.errors.clear();
			EXPECT_EQ(c.decode_and_check(w.env(), in.data(), n,
			    nullptr), EINVAL) << n;
			EXPECT_TRUE(w.cap.has_error(std::string(
			    "Not enough input bytes to fill a ") + c.name +
			    " message")) << w.cap.all_errors();
		}
	}
}

TEST(RepmgrWire, VersionOneHandshakeAndAckLayouts)
{
	REPMGR_V1_HANDSHAKE hs;
	ASSERT_EQ(sizeof(hs), (size_t)REPMGR_V1_HANDSHAKE_SIZE);
	ASSERT_EQ(sizeof(REPMGR_V1_ACK), (size_t)REPMGR_V1_ACK_SIZE);
	__repmgr_v1_handshake_build(0x1234, 0x0a0b0c0d, &hs);
	uint8_t raw[12];
	memcpy(raw, &hs, sizeof(raw));
	// Version and port native, priority big-endian.
	uint32_t version;
	uint16_t port;
	memcpy(&version, raw, 4);
	memcpy(&port, raw + 4, 2);
	EXPECT_EQ(version, 1u);
	EXPECT_EQ(port, 0x1234);
	EXPECT_EQ(std::vector<uint8_t>(raw + 8, raw + 12),
	    bytes({0x0a, 0x0b, 0x0c, 0x0d}));

	uint16_t rport = 0;
	uint32_t rprio = 0;
	// Padding is ignored.
	raw[6] = 0xff;
	raw[7] = 0x77;
	EXPECT_EQ(__repmgr_v1_handshake_read(raw, 12, &rport, &rprio), 0);
	EXPECT_EQ(rport, 0x1234);
	EXPECT_EQ(rprio, 0x0a0b0c0du);

	// Wrong sizes or a version other than 1 are malformed.
	EXPECT_EQ(__repmgr_v1_handshake_read(raw, 11, &rport, &rprio), EINVAL);
	uint8_t longer[13] = {};
	memcpy(longer, raw, 12);
	EXPECT_EQ(__repmgr_v1_handshake_read(longer, 13, &rport, &rprio),
	    EINVAL);
	uint32_t two = 2;
	memcpy(raw, &two, 4);
	EXPECT_EQ(__repmgr_v1_handshake_read(raw, 12, &rport, &rprio), EINVAL);
	EXPECT_EQ(__repmgr_v1_handshake_read(nullptr, 0, &rport, &rprio),
	    EINVAL);
}

TEST(RepmgrWire, VersionChoiceTable)
{
	struct {
		uint32_t min, max, chosen;
	} cases[] = {
	    {1, 3, 3}, {1, 2, 2}, {1, 1, 1}, {2, 9, 3}, {3, 3, 3},
	    {0, 2, 2}, {4, 5, 0}, {0, 0, 0}, {5, 1, 1}, {4, 0xffffffff, 0},
	};
	for (const auto &c : cases)
		EXPECT_EQ(__repmgr_choose_version(c.min, c.max), c.chosen)
		    << c.min << "," << c.max;
}

TEST(RepmgrWire, MaxFrameTypeByVersion)
{
	EXPECT_EQ(__repmgr_max_type_of_version(0), 0);
	EXPECT_EQ(__repmgr_max_type_of_version(1), REPMGR_REP_MESSAGE);
	EXPECT_EQ(__repmgr_max_type_of_version(2), REPMGR_HEARTBEAT);
	EXPECT_EQ(__repmgr_max_type_of_version(3), REPMGR_HEARTBEAT);
	EXPECT_EQ(__repmgr_max_type_of_version(4), 0);
	EXPECT_EQ(__repmgr_max_type_of_version(0xffffffff), 0);
}

TEST(RepmgrWire, SplitHandshakeRecord)
{
	struct Case {
		std::vector<uint8_t> rec;
		const char *host;
		size_t extra;		// Bytes of extra; (size_t)-1: none.
	};
	std::vector<Case> cases = {
	    // host, NUL: a version-1 reply; no extra.
	    {bytes({'a', 'b', 0}), "ab", (size_t)-1},
	    // host, NUL, 8-byte proposal, pad.
	    {bytes({'h', 0, 0, 0, 0, 1, 0, 0, 0, 3, 0x99}), "h", 8},
	    // The last byte is forced to NUL even when the peer sent none.
	    {bytes({'x', 'y', 'z'}), "xy", (size_t)-1},
	    // Only a pad byte after the host's NUL: empty extra.
	    {bytes({'q', 0, 7}), "q", 0},
	    {bytes({0}), "", (size_t)-1},
	    {bytes({0, 1, 2, 3}), "", 2},
	};
	for (auto &c : cases) {
		const char *host = nullptr;
		const uint8_t *extra = nullptr;
		size_t elen = 99;
		ASSERT_EQ(__repmgr_split_handshake_rec(c.rec.data(),
		    c.rec.size(), &host, &extra, &elen), 0);
		EXPECT_STREQ(host, c.host);
		if (c.extra == (size_t)-1) {
			EXPECT_EQ(extra, nullptr);
			EXPECT_EQ(elen, 0u);
		} else {
			EXPECT_EQ(extra, c.rec.data() + strlen(c.host) + 1);
			EXPECT_EQ(elen, c.extra);
		}
	}
	uint8_t one = 0;
	const char *host;
	const uint8_t *extra;
	size_t elen;
	EXPECT_EQ(__repmgr_split_handshake_rec(&one, 0, &host, &extra, &elen),
	    EINVAL);
}

std::string
gather(const REPMGR_IOVECS &v)
{
	std::string s;
	for (int i = v.offset; i < v.count; ++i)
		s.append((const char *)v.vectors[i].iov_base,
		    v.vectors[i].iov_len);
	return s;
}

TEST(RepmgrWire, FrameBuildLayoutsAndVectorCounts)
{
	char ctl[] = "CTL", rec[] = "RECORD";
	DBT c = {}, r = {}, empty = {};
	c.data = ctl;
	c.size = 3;
	r.data = rec;
	r.size = 6;

	struct {
		uint8_t type;
		const DBT *control, *rec;
		int count;
		std::string wire;
	} cases[] = {
	    // A heartbeat: 9 bytes, both lengths 0, three vectors.
	    {REPMGR_HEARTBEAT, &empty, nullptr, 3,
		std::string("\x04\0\0\0\0\0\0\0\0", 9)},
	    {REPMGR_REP_MESSAGE, &c, &r, 5,
		std::string("\x03\0\0\0\x03\0\0\0\x06" "CTLRECORD", 18)},
	    {REPMGR_ACK, &c, &empty, 4,
		std::string("\x01\0\0\0\x03\0\0\0\0" "CTL", 12)},
	    {REPMGR_HANDSHAKE, &empty, &r, 4,
		std::string("\x02\0\0\0\0\0\0\0\x06" "RECORD", 15)},
	};
	for (const auto &cs : cases) {
		REPMGR_FRAME f;
		__repmgr_frame_build(&f, cs.type, cs.control, cs.rec);
		EXPECT_EQ(f.iovecs.count, cs.count);
		EXPECT_EQ(f.iovecs.total_bytes, cs.wire.size());
		EXPECT_EQ(gather(f.iovecs), cs.wire);
		EXPECT_EQ(f.msg, nullptr);
	}
}

TEST(RepmgrWire, IovecsAdvanceAcrossPartialTransfers)
{
	char ctl[] = "CTL", rec[] = "RECORD";
	DBT c = {}, r = {};
	c.data = ctl;
	c.size = 3;
	r.data = rec;
	r.size = 6;
	REPMGR_FRAME f;
	__repmgr_frame_build(&f, REPMGR_REP_MESSAGE, &c, &r);
	std::string whole = gather(f.iovecs);

	// Each step size in turn: the remaining bytes are always the tail.
	for (size_t step = 1; step <= whole.size(); ++step) {
		REPMGR_FRAME g;
		__repmgr_frame_build(&g, REPMGR_REP_MESSAGE, &c, &r);
		size_t done = 0;
		int complete = 0;
		while (!complete) {
			size_t n = std::min(step, whole.size() - done);
			complete = __repmgr_iovecs_advance(&g.iovecs, n);
			done += n;
			EXPECT_EQ(gather(g.iovecs), whole.substr(done))
			    << "step " << step;
		}
		EXPECT_EQ(done, whole.size());
	}
}

TEST(RepmgrWire, FlattenCopiesEveryUnfinishedByte)
{
	WireEnv w;
	char ctl[] = "CTL", rec[] = "RECORD";
	DBT c = {}, r = {};
	c.data = ctl;
	c.size = 3;
	r.data = rec;
	r.size = 6;
	REPMGR_FRAME f;
	__repmgr_frame_build(&f, REPMGR_REP_MESSAGE, &c, &r);
	std::string whole = gather(f.iovecs);
	// Part written already: the copy holds what is still to go.
	(void)__repmgr_iovecs_advance(&f.iovecs, 5);
	ASSERT_EQ(__repmgr_frame_flatten(w.env(), &f), 0);
	ASSERT_NE(f.msg, nullptr);
	EXPECT_EQ(f.msg->ref_count, 0);
	EXPECT_EQ(f.iovecs.count, 1);
	// The caller's buffers may go away now.
	memset(ctl, 'z', 3);
	memset(rec, 'z', 6);
	EXPECT_EQ(gather(f.iovecs), whole.substr(5));
	EXPECT_EQ(f.msg->length, whole.size() - 5);
	__os_free(w.env(), f.msg);
}

TEST(RepmgrWire, SiteDescriptorAndProposalRecordSizes)
{
	WireEnv w;
	for (const char *host : {"", "a", "db1.example", "127.0.0.1"}) {
		DBT d;
		ASSERT_EQ(__repmgr_site_cdata_build(w.env(), host, 0x1234, &d),
		    0);
		size_t n = strlen(host);
		ASSERT_EQ(d.size, n + 3);
		const uint8_t *p = (const uint8_t *)d.data;
		EXPECT_EQ(p[0], 0x12);
		EXPECT_EQ(p[1], 0x34);
		EXPECT_EQ(std::string((const char *)p + 2), host);
		EXPECT_EQ(p[n + 2], 0);
		__os_free(w.env(), d.data);
	}
}

} // namespace
