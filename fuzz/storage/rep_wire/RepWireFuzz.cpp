// Fuzz target for the replication wire format: the bytes a peer sends.
//
// Input: the first byte picks the work, the second the peer version
// (bit 0: 4 in place of 5) where a structure takes one, the rest is the
// message part.  0: a control part of any version's form; 1-8: one body
// structure; 9: a bulk buffer walked record by record; 10: a REP_UPDATE
// file list, its head and num_files file records.
//
// A structure that decodes is encoded again and must give back exactly
// the bytes it was read from; refusals are the normal outcome.  A
// sanitizer report, a crash or a round trip that differs is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kdb_int.h"
#include "rep/rep_wire.h"

namespace {

void
quiet(const DB_ENV *, const char *, const char *)
{
}

ENV *
environment()
{
	static DB_ENV *dbenv = [] {
		DB_ENV *e = nullptr;
		if (db_env_create(&e, 0) != 0)
			abort();
		e->set_errcall(e, quiet);
		return e;
	}();
	return dbenv->env;
}

// The bytes from p to next, encoded again from the decoded record, must
// be the same bytes.
void
same(const uint8_t *p, const uint8_t *next, const std::vector<uint8_t> &out,
    size_t len)
{
	if (len != (size_t)(next - p) || memcmp(out.data(), p, len) != 0)
		abort();
}

template <typename T>
void
fixed(ENV *env, int (*dec)(ENV *, T *, const uint8_t *, size_t,
    const uint8_t **), int (*enc)(ENV *, const T *, uint8_t *, size_t,
    size_t *), const uint8_t *p, size_t n)
{
	T v;
	const uint8_t *next;
	if (dec(env, &v, p, n, &next) != 0)
		return;
	std::vector<uint8_t> out((size_t)(next - p));
	size_t len = 0;
	if (enc(env, &v, out.data(), out.size(), &len) != 0)
		abort();
	same(p, next, out, len);
}

template <typename T>
const uint8_t *
versioned(ENV *env, uint32_t version, int (*dec)(ENV *, uint32_t, T **,
    const uint8_t *, size_t, const uint8_t **), int (*enc)(ENV *, uint32_t,
    const T *, uint8_t *, size_t, size_t *), const uint8_t *p, size_t n,
    uint32_t *countp)
{
	T *v = nullptr;
	const uint8_t *next;
	if (dec(env, version, &v, p, n, &next) != 0) {
		if (v != nullptr)
			abort();
		return nullptr;
	}
	std::vector<uint8_t> out((size_t)(next - p));
	size_t len = 0;
	if (enc(env, version, v, out.data(), out.size(), &len) != 0)
		abort();
	same(p, next, out, len);
	if (countp != nullptr)
		memcpy(countp, &((__rep_update_args *)v)->num_files, 4);
	__os_free(env, v);
	return next;
}

void
control(ENV *env, const uint8_t *p, size_t n)
{
	std::vector<uint8_t> copy(p, p + n);
	__rep_control_args ctl, again;
	if (__rep_control_read(env, &ctl, copy.data(), n) != 0)
		return;
	if (memcmp(copy.data(), p, n) != 0)
		abort();	// The caller's bytes were written.
	uint8_t buf[REP_V4_CONTROL_SIZE];
	size_t len = 0;
	if (__rep_control_write(env, &ctl, buf, sizeof(buf), &len) != 0)
		abort();
	if (ctl.rep_version < 3 || ctl.rep_version > 5)
		return;
	if (__rep_control_read(env, &again, buf, len) != 0)
		abort();
	// The version-3 form has no time stamp, and its 0x02 is REPCTL_INIT.
	if (ctl.rep_version == 3) {
		again.msg_sec = ctl.msg_sec;
		again.msg_nsec = ctl.msg_nsec;
		again.ctlflags = ctl.ctlflags;
	}
	if (memcmp(&ctl, &again, sizeof(ctl)) != 0)
		abort();
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	ENV *env = environment();
	if (size < 2)
		return 0;
	uint32_t version = (data[1] & 1) ? 4 : DB_REPVERSION;
	// An exact-size copy, so that a read past the part is seen.
	std::vector<uint8_t> part(data + 2, data + size);
	const uint8_t *p = part.data(), *end = p + part.size();
	size_t n = part.size();

	switch (data[0] % 11) {
	case 0:
		control(env, p, n);
		break;
	case 1:
		fixed(env, __rep_bulk_decode, __rep_bulk_encode, p, n);
		break;
	case 2:
		fixed(env, __rep_egen_decode, __rep_egen_encode, p, n);
		break;
	case 3:
		(void)versioned(env, version, __rep_fileinfo_decode,
		    __rep_fileinfo_encode, p, n, nullptr);
		break;
	case 4:
		fixed(env, __rep_grant_info_decode, __rep_grant_info_encode,
		    p, n);
		break;
	case 5:
		fixed(env, __rep_logreq_decode, __rep_logreq_encode, p, n);
		break;
	case 6:
		fixed(env, __rep_newfile_decode, __rep_newfile_encode, p, n);
		break;
	case 7:
		fixed(env, __rep_vote_info_decode, __rep_vote_info_encode,
		    p, n);
		break;
	case 8:
		fixed(env, __rep_control_decode, __rep_control_encode, p, n);
		break;
	case 9:
		while (p < end) {
			__rep_bulk_args b;
			const uint8_t *next;
			if (__rep_bulk_decode(env, &b, p, (size_t)(end - p),
			    &next) != 0)
				break;
			if (b.bulkdata.size != 0 &&
			    ((const uint8_t *)b.bulkdata.data < p ||
			    (const uint8_t *)b.bulkdata.data +
			    b.bulkdata.size > end))
				abort();
			p = next;
		}
		break;
	case 10: {
		uint32_t nfiles = 0;
		const uint8_t *q = versioned(env, version, __rep_update_decode,
		    __rep_update_encode, p, n, &nfiles);
		// Each file record takes at least 36 bytes, so the walk is
		// bounded by the bytes received, whatever num_files says.
		for (uint32_t i = 0; q != nullptr && i < nfiles && q < end;
		    ++i)
			q = versioned(env, version, __rep_fileinfo_decode,
			    __rep_fileinfo_encode, q, (size_t)(end - q),
			    nullptr);
		break;
	}
	}
	return 0;
}
