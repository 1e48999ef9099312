// File open and close in the cache: page-size and file-size checks and their
// messages, durability of handles sharing one file, read-only mapping and
// the record's life across handles.
#include "mp_test_util.h"
#include "mp/mp_int.h"

using namespace mptest;

namespace {

struct OpenCase {
	const char *name;
	size_t file_size;	// (size_t)-1: no file on disk
	uint32_t flags;
	size_t pagesize;
	uint32_t clear_len;
	int want_ret;
	const char *want_msg;	// nullptr: no message expected
	db_pgno_t want_last;
};

class OpenTable : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenTable, ChecksSizesAndReports)
{
	const OpenCase &c = GetParam();
	Env env;
	ASSERT_EQ(env.open_ret, 0) << env.cap.all_errors();
	std::string path = env.file("f.db");
	if (c.file_size != (size_t)-1)
		make_file(path, c.file_size);
	File f(env);
	ASSERT_EQ(f->set_clear_len(f.get(), c.clear_len), 0);
	int ret = f.open(path.c_str(), c.flags, c.pagesize);
	EXPECT_EQ(ret, c.want_ret) << env.cap.all_errors();
	if (c.want_msg != nullptr) {
		EXPECT_TRUE(env.cap.has_error(c.want_msg)) << env.cap.all_errors();
	}
	if (ret == 0) {
		db_pgno_t last = 99;
		ASSERT_EQ(f->get_last_pgno(f.get(), &last), 0);
		EXPECT_EQ(last, c.want_last);
	} else {
		EXPECT_FALSE(F_ISSET(f.get(), MP_OPEN_CALLED));
	}
}

INSTANTIATE_TEST_SUITE_P(Cache, OpenTable, ::testing::Values(
    OpenCase{"odd_size", 10000, 0, 4096, 0, EINVAL,
	"f.db: file size not a multiple of the pagesize", 0},
    OpenCase{"odd_size_allowed", 10000, DB_ODD_FILE_SIZE, 4096, 0, 0,
	nullptr, 1},
    OpenCase{"empty", 0, 0, 4096, 0, 0, nullptr, 0},
    OpenCase{"three_pages", 3 * 4096, 0, 4096, 0, 0, nullptr, 2},
    OpenCase{"pagesize_zero", 0, 0, 0, 0, EINVAL,
	"DB_MPOOLFILE->open: page sizes must be a power-of-2", 0},
    OpenCase{"pagesize_not_pow2", 0, 0, 3000, 0, EINVAL,
	"DB_MPOOLFILE->open: page sizes must be a power-of-2", 0},
    OpenCase{"clear_len_too_big", 0, 0, 512, 513, EINVAL,
	"DB_MPOOLFILE->open: clear length larger than page size", 0},
    OpenCase{"missing_no_create", (size_t)-1, 0, 4096, 0, ENOENT,
	nullptr, 0},
    OpenCase{"missing_create", (size_t)-1, DB_CREATE, 4096, 0, 0,
	nullptr, 0},
    OpenCase{"bad_flag", 0, 0x100000, 4096, 0, EINVAL,
	"DB_MPOOLFILE->open", 0}),
    [](const ::testing::TestParamInfo<OpenCase> &i) {
	    return std::string(i.param.name);
    });

TEST(CacheOpen, TemporaryReadOnlyRefused)
{
	Env env;
	File f(env);
	EXPECT_EQ(f.open(nullptr, DB_RDONLY, 4096), EINVAL);
	EXPECT_TRUE(env.cap.has_error(
	    "DB_MPOOLFILE->open: temporary files can't be readonly"));
}

TEST(CacheOpen, GeometryChangeRefused)
{
	Env env;
	std::string path = env.file("g.db");
	make_file(path, 0);
	File a(env), b(env);
	ASSERT_EQ(a.open(path.c_str(), 0, 4096), 0);
	EXPECT_EQ(b.open(path.c_str(), 0, 8192), EINVAL);
	EXPECT_TRUE(env.cap.has_error(
	    "g.db: clear length, page size or LSN location changed"))
	    << env.cap.all_errors();
	// The first handle's reference is all that is left on the record.
	EXPECT_EQ(a.mfp()->refcount, 1u);
}

// A durable and a not-durable handle cannot share a file; once every handle
// is closed the next open may choose either.
TEST(CacheOpen, DurableAgainstNotDurable)
{
	Env env;
	std::string path = env.file("d.db");
	make_file(path, 4096);
	struct { uint32_t first, second; } cases[] = {
		{ 0, DB_OPEN_NOT_DURABLE },
		{ DB_OPEN_NOT_DURABLE, 0 },
	};
	for (auto &c : cases) {
		env.cap.errors.clear();
		File a(env), b(env);
		ASSERT_EQ(a.open_internal(path.c_str(), c.first, 4096), 0);
		EXPECT_EQ(b.open_internal(path.c_str(), c.second, 4096),
		    EINVAL);
		EXPECT_TRUE(env.cap.has_error(
		    "Cannot open DURABLE and NOT DURABLE handles in the same file"));
		// A read-only opener does not decide durability.
		File r(env);
		EXPECT_EQ(r.open_internal(path.c_str(), c.second | DB_RDONLY,
		    4096), 0);
	}
}

// Read-only files of type 0 below the mapping limit are mapped; a file at
// the limit is not, and no later handle of it maps it either.
TEST(CacheOpen, ReadOnlyMappingBelowLimit)
{
	EnvConfig cfg;
	cfg.mmapsize = 64 * 1024;
	Env env(cfg);
	struct { const char *name; size_t size; bool mapped; } cases[] = {
		{ "small.db", 60 * 1024, true },
		{ "limit.db", 64 * 1024, false },
	};
	for (auto &c : cases) {
		std::string path = env.file(c.name);
		make_file(path, c.size, 'x');
		File f(env);
		ASSERT_EQ(f.open(path.c_str(), DB_RDONLY, 4096), 0);
		EXPECT_EQ(f->addr != nullptr, c.mapped) << c.name;
		EXPECT_EQ(F_ISSET(f.mfp(), MP_CAN_MMAP) != 0, c.mapped);
		db_pgno_t pgno = 3;
		void *p = nullptr;
		ASSERT_EQ(f->get(f.get(), &pgno, nullptr, 0, &p), 0);
		EXPECT_EQ(((char *)p)[100], 'x');
		if (c.mapped) {
			EXPECT_EQ(p, (uint8_t *)f->addr + 3 * 4096);
		}
		// A put of a mapped page changes nothing; of a cached one it
		// releases the pin.
		EXPECT_EQ(f->put(f.get(), p, DB_PRIORITY_UNCHANGED, 0), 0);
		EXPECT_EQ(f->pin_count, 0u);
		File g(env);
		ASSERT_EQ(g.open(path.c_str(), DB_RDONLY, 4096), 0);
		EXPECT_EQ(g->addr != nullptr, c.mapped);
	}
}

// Named files without a backing file live in the cache only.
TEST(CacheOpen, InMemoryNamedFile)
{
	Env env;
	{
		File f(env);
		ASSERT_EQ(f->set_flags(f.get(), DB_MPOOL_NOFILE, 1), 0);
		EXPECT_EQ(f.open("mem.db", 0, 4096), ENOENT);
	}
	{
		File f(env);
		ASSERT_EQ(f->set_flags(f.get(), DB_MPOOL_NOFILE, 1), 0);
		ASSERT_EQ(f.open("mem.db", DB_CREATE, 4096), 0);
		db_pgno_t pgno = 0;
		void *p;
		ASSERT_EQ(f->get(f.get(), &pgno, nullptr, DB_MPOOL_NEW, &p), 0);
		EXPECT_EQ(pgno, 1u);
		memcpy(p, "kept", 5);
		ASSERT_EQ(f->put(f.get(), p, DB_PRIORITY_UNCHANGED, 0), 0);
		ASSERT_EQ(f.close(), 0);
	}
	File f(env);
	ASSERT_EQ(f->set_flags(f.get(), DB_MPOOL_NOFILE, 1), 0);
	ASSERT_EQ(f.open("mem.db", 0, 4096), 0);
	db_pgno_t pgno = 1;
	void *p;
	ASSERT_EQ(f->get(f.get(), &pgno, nullptr, 0, &p), 0);
	EXPECT_STREQ((char *)p, "kept");
	ASSERT_EQ(f->put(f.get(), p, DB_PRIORITY_UNCHANGED, 0), 0);
	char **names = nullptr;
	int cnt = 0;
	ASSERT_EQ(__memp_inmem_names_list(env.env(), &names, &cnt), 0);
	ASSERT_EQ(cnt, 1);
	EXPECT_STREQ(names[0], "mem.db");
	__os_free(env.env(), names[0]);
	__os_free(env.env(), names);
	EXPECT_NE(access(env.file("mem.db").c_str(), F_OK), 0);
}

} // namespace

namespace {

// A page asked for with DB_MPOOL_EDIT on a mapped read-only file comes from
// the cache, not from the read-only mapping, so writing it cannot fault.
TEST(CacheOpen, EditOfMappedFileUsesTheCache)
{
	Env env;
	std::string path = env.file("m.db");
	make_file(path, 4 * 4096, 'm');
	File f(env);
	ASSERT_EQ(f.open(path.c_str(), DB_RDONLY, 4096), 0);
	ASSERT_NE(f->addr, nullptr);
	db_pgno_t pgno = 1;
	void *p;
	ASSERT_EQ(f->get(f.get(), &pgno, nullptr, DB_MPOOL_EDIT, &p), 0);
	EXPECT_TRUE(p < f->addr || p >= (uint8_t *)f->addr + f->len);
	EXPECT_EQ(*(char *)p, 'm');
	*(char *)p = 'e';
	ASSERT_EQ(f->put(f.get(), p, DB_PRIORITY_UNCHANGED, 0), 0);
}

// A handle whose file id was set before open is checked against the
// record's geometry like any other.
TEST(CacheOpen, PresetFileIdStillChecked)
{
	Env env;
	std::string path = env.file("i.db");
	make_file(path, 0);
	File a(env), b(env);
	ASSERT_EQ(a.open(path.c_str(), 0, 4096), 0);
	uint8_t id[DB_FILE_ID_SIZE];
	ASSERT_EQ(a->get_fileid(a.get(), id), 0);
	ASSERT_EQ(b->set_fileid(b.get(), id), 0);
	EXPECT_EQ(b.open(path.c_str(), 0, 8192), EINVAL);
	EXPECT_TRUE(env.cap.has_error(
	    "i.db: clear length, page size or LSN location changed"));
	EXPECT_EQ(a.mfp()->refcount, 1u);
	EXPECT_EQ(MFP_PAGESIZE(a.mfp()), 4096u);
}

// A discarding close marks the record dead but leaves it to the handles
// that still use it.
TEST(CacheOpen, DiscardCloseKeepsOtherUsers)
{
	Env env;
	std::string path = env.file("x.db");
	make_file(path, 2 * 4096, 'x');
	File a(env), b(env);
	ASSERT_EQ(a.open(path.c_str(), 0, 4096), 0);
	ASSERT_EQ(b.open(path.c_str(), 0, 4096), 0);
	MPOOLFILE *mfp = a.mfp();
	ASSERT_EQ(__memp_file_close(a.get(), MP_CLOSE_DISCARD), 0);
	a.forget();
	EXPECT_EQ(mfp->deadfile, 1);
	EXPECT_EQ(mfp->refcount, 1u);
	db_pgno_t pgno = 1;
	void *p;
	ASSERT_EQ(b->get(b.get(), &pgno, nullptr, 0, &p), 0);
	EXPECT_EQ(*(char *)p, 'x');
	ASSERT_EQ(b->put(b.get(), p, DB_PRIORITY_UNCHANGED, 0), 0);
	// A new open does not find the dead record.
	File c(env);
	ASSERT_EQ(c.open(path.c_str(), 0, 4096), 0);
	EXPECT_NE(c.mfp(), mfp);
}

} // namespace
