// Internal initialisation's files: the check every file name from a
// master passes before a file is created, opened or removed by it; the
// crash-safety file "__db.rep.init" written and read back in both formats;
// and the clean-up of an interrupted initialisation, which removes what
// the file names inside the home and nothing outside it.
#include "kdb_int.h"
#include "rep/rep_init.h"

#include "../support/scratch_env.h"

#include <sys/stat.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using kvtest::Captured;
using kvtest::TempDir;

// One list entry: a name and the flags that decide how it is handled.
struct Entry {
	std::string name;
	uint32_t db_flags;
};

// A file list as a REP_UPDATE record carries it: the head, then entries.
std::vector<uint8_t>
make_list(ENV *env, uint32_t version, const std::vector<Entry> &entries)
{
	std::vector<uint8_t> out(1 << 16);
	__rep_update_args up = {};
	up.first_lsn.file = 3;
	up.first_lsn.offset = 28;
	up.first_vers = 16;
	up.num_files = (uint32_t)entries.size();
	size_t len = 0, off = 0;
	EXPECT_EQ(__rep_update_encode(env, version, &up, out.data(),
	    out.size(), &len), 0);
	off = len;
	uint8_t uid[DB_FILE_ID_SIZE] = {};
	for (size_t i = 0; i < entries.size(); ++i) {
		__rep_fileinfo_args fi = {};
		fi.pgsize = 4096;
		fi.filenum = (uint32_t)i;
		fi.type = DB_BTREE;
		fi.db_flags = entries[i].db_flags;
		uid[0] = (uint8_t)i;
		fi.uid.data = uid;
		fi.uid.size = sizeof(uid);
		fi.info.data = (void *)entries[i].name.c_str();
		fi.info.size = (uint32_t)entries[i].name.size() + 1;
		EXPECT_EQ(__rep_fileinfo_encode(env, version, &fi,
		    out.data() + off, out.size() - off, &len), 0);
		off += len;
	}
	out.resize(off);
	return out;
}

// An open environment (cache only) in a scratch home with a data
// directory "data" and a log directory "logs".
struct InitEnv {
	kvtest::ScratchEnv scratch;
	const TempDir &home = scratch.dir();
	Captured &cap = scratch.cap;
	DB_ENV *dbenv = nullptr;
	explicit InitEnv(bool dirs = true)
	{
		kvtest::ScratchOptions o;
		o.flags = DB_CREATE | DB_INIT_MPOOL;
		o.mode = 0;
		o.configure = [&](DB_ENV *d) {
			if (!dirs)
				return;
			mkdir(home.file("data").c_str(), 0700);
			mkdir(home.file("logs").c_str(), 0700);
			EXPECT_EQ(d->add_data_dir(d, "data"), 0);
			EXPECT_EQ(d->set_lg_dir(d, "logs"), 0);
		};
		EXPECT_EQ(scratch.open(o), 0);
		dbenv = scratch.get();
	}
	ENV *env() { return dbenv->env; }
	void touch(const std::string &rel)
	{
		std::ofstream(home.file(rel)) << "x";
	}
	bool exists(const std::string &rel)
	{
		struct stat sb;
		return stat(home.file(rel).c_str(), &sb) == 0;
	}
};

TEST(RepInitNames, OnlyPlainNamesOfDatabasesPass)
{
	InitEnv e(false);
	struct Case {
		std::string name;
		size_t len;		// 0: the name with its NUL.
		bool ok;
	} cases[] = {
		{"a.db", 0, true},
		{"__dbp.part.0", 0, true},	// partition files are databases
		{"x", 1, true},			// a name without its NUL
		{"db..x", 0, true},
		{"", 0, false},
		{"/etc/passwd", 0, false},
		{"/", 0, false},
		{"..", 0, false},
		{".", 0, false},
		{"../outside.db", 0, false},
		{"sub/a.db", 0, false},
		{"a\\..\\b", 0, false},
		{"__db.001", 0, false},
		{"__db.rep.init", 0, false},
		{"__db.rep.gen", 0, false},
		{"__db.reppg.db", 0, false},
		{"__dbq.queue.0", 0, false},
		{"__db", 0, false},
		{"DB_CONFIG", 0, false},
		{"log.0000000001", 0, false},
	};
	for (const auto &c : cases) {
		size_t len = c.len != 0 ? c.len : c.name.size() + 1;
		EXPECT_EQ(__rep_init_name_check(e.env(), c.name.c_str(), len),
		    c.ok ? 0 : EINVAL) << "name \"" << c.name << "\"";
	}
	// A NUL inside the name, and a length without room for any name.
	const char inner[] = "a.db\0../x";
	EXPECT_EQ(__rep_init_name_check(e.env(), inner, sizeof(inner)), EINVAL);
	EXPECT_EQ(__rep_init_name_check(e.env(), "a.db", 0), EINVAL);
	EXPECT_EQ(__rep_init_name_check(e.env(), nullptr, 5), EINVAL);
}

// Read "__db.rep.init" back through the reader the clean-up uses.
struct ReadBack {
	std::vector<uint8_t> list;
	uint32_t version = 0;
	bool found = false;
};

ReadBack
read_init_file(InitEnv &e)
{
	ReadBack rb;
	DB_FH *fhp = nullptr;
	std::string path = e.home.file(REP_INITNAME);
	EXPECT_EQ(__os_open(e.env(), path.c_str(), 0, DB_OS_RDONLY, 0, &fhp),
	    0);
	struct stat sb;
	EXPECT_EQ(stat(path.c_str(), &sb), 0);
	uint32_t first = 0, format = REP_INITVERSION_OLD;
	size_t nr = 0;
	EXPECT_EQ(__os_read(e.env(), fhp, &first, 4, &nr), 0);
	if (first == 0)
		EXPECT_EQ(__os_read(e.env(), fhp, &format, 4, &nr), 0);
	else
		EXPECT_EQ(__os_seek(e.env(), fhp, 0, 0, 0), 0);
	uint8_t *list = nullptr;
	uint32_t len = 0;
	EXPECT_EQ(__rep_read_init_file(e.env(), fhp, format, sb.st_size,
	    &list, &len, &rb.version), 0);
	if (list != nullptr) {
		rb.found = true;
		rb.list.assign(list, list + len);
		__os_free(e.env(), list);
	}
	(void)__os_closehandle(e.env(), fhp);
	return rb;
}

std::vector<uint8_t>
file_bytes(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
	    std::istreambuf_iterator<char>());
}

TEST(RepInitFile, LayoutAndRoundTripOfBothLists)
{
	InitEnv e;
	auto own = make_list(e.env(), DB_REPVERSION, {{"a.db", 0}});
	auto master = make_list(e.env(), 4, {{"b.db", 0}, {"c.db", 0}});

	DB_FH *fhp = nullptr;
	ASSERT_EQ(__rep_init_file_write(e.env(), own.data(),
	    (uint32_t)own.size(), &fhp), 0);
	// Only the client's list so far: it is the one read back.
	ReadBack first = read_init_file(e);
	ASSERT_TRUE(first.found);
	EXPECT_EQ(first.version, (uint32_t)DB_REPVERSION);
	EXPECT_EQ(first.list, own);

	DBT rec = {};
	rec.data = master.data();
	rec.size = (uint32_t)master.size();
	ASSERT_EQ(__rep_init_file_append(e.env(), fhp, 4, &rec), 0);
	(void)__os_closehandle(e.env(), fhp);

	// The exact layout: 0, 2, 5, L1, list, 4, L2, record.
	auto bytes = file_bytes(e.home.file(REP_INITNAME));
	std::vector<uint8_t> want;
	auto word = [&](uint32_t w) {
		want.insert(want.end(), (uint8_t *)&w, (uint8_t *)&w + 4);
	};
	word(0);
	word(2);
	word(5);
	word((uint32_t)own.size());
	want.insert(want.end(), own.begin(), own.end());
	word(4);
	word((uint32_t)master.size());
	want.insert(want.end(), master.begin(), master.end());
	EXPECT_EQ(bytes, want);

	ReadBack both = read_init_file(e);
	ASSERT_TRUE(both.found);
	EXPECT_EQ(both.version, 4u);
	EXPECT_EQ(both.list, master);
}

// Write raw bytes as "__db.rep.init".
void
write_raw(InitEnv &e, const std::vector<uint8_t> &bytes)
{
	std::ofstream out(e.home.file(REP_INITNAME), std::ios::binary);
	out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

std::vector<uint8_t>
words_then(std::initializer_list<uint32_t> words,
    const std::vector<uint8_t> &tail = {})
{
	std::vector<uint8_t> v;
	for (uint32_t w : words)
		v.insert(v.end(), (uint8_t *)&w, (uint8_t *)&w + 4);
	v.insert(v.end(), tail.begin(), tail.end());
	return v;
}

TEST(RepInitFile, OldFormatAndDamagedFiles)
{
	InitEnv e;
	auto l4 = make_list(e.env(), 4, {{"a.db", 0}});

	// Format 1: (length, list) pairs without version words, version 4.
	write_raw(e, words_then({(uint32_t)l4.size()}, l4));
	ReadBack old = read_init_file(e);
	ASSERT_TRUE(old.found);
	EXPECT_EQ(old.version, 4u);
	EXPECT_EQ(old.list, l4);

	// A list cut short, or a length beyond the file: nothing is read.
	auto cut = words_then({0, 2, 5, (uint32_t)l4.size()}, l4);
	cut.resize(cut.size() - 3);
	write_raw(e, cut);
	EXPECT_FALSE(read_init_file(e).found);
	write_raw(e, words_then({0, 2, 5, 0xfffffff0u}));
	EXPECT_FALSE(read_init_file(e).found);
	// A second list whose length word is cut keeps nothing either.
	auto half = words_then({0, 2, 5, (uint32_t)l4.size()}, l4);
	auto tail = words_then({5, 7});
	half.insert(half.end(), tail.begin(), tail.begin() + 6);
	write_raw(e, half);
	EXPECT_FALSE(read_init_file(e).found);
}

// The home's files below "data", "logs" and the home, for the clean-up
// tests; "outside" is a file next to the home that no name may reach.
struct CleanupScene {
	InitEnv e;
	std::string outside;
	CleanupScene()
	{
		for (const char *f : {"data/a.db", "data/b.db", "data/keep.db",
		    "data/__dbq.q.db.0", "data/__dbq.q.db.1", "home.db",
		    "logs/log.0000000001", "logs/log.0000000002",
		    "logs/notalog", "DB_CONFIG"})
			e.touch(f);
		outside = e.home.path() + "-outside";
		std::ofstream(outside) << "keep";
	}
	~CleanupScene() { (void)unlink(outside.c_str()); }
	bool outside_intact()
	{
		struct stat sb;
		return stat(outside.c_str(), &sb) == 0;
	}
};

TEST(RepInitCleanup, RemovesLogsListedFilesAndExtentsOnly)
{
	CleanupScene s;
	ENV *env = s.e.env();
	std::string outname = "../" + s.outside.substr(
	    s.outside.find_last_of('/') + 1);
	// The client's list, then a master's with hostile names in it.
	auto own = make_list(env, DB_REPVERSION, {{"a.db", 0}});
	auto master = make_list(env, DB_REPVERSION, {{"b.db", 0},
	    {"home.db", 0}, {outname, 0}, {s.outside, 0}, {"DB_CONFIG", 0},
	    {"mem", DB_AM_INMEM}});
	DB_FH *fhp = nullptr;
	ASSERT_EQ(__rep_init_file_write(env, own.data(),
	    (uint32_t)own.size(), &fhp), 0);
	DBT rec = {};
	rec.data = master.data();
	rec.size = (uint32_t)master.size();
	ASSERT_EQ(__rep_init_file_append(env, fhp, DB_REPVERSION, &rec), 0);
	(void)__os_closehandle(env, fhp);

	ASSERT_EQ(__rep_init_cleanup_files(env), 0) << s.e.cap.all_errors();
	EXPECT_TRUE(s.e.cap.has_message("Cleaning up interrupted internal init"));
	// The master's list is the one acted on: b.db and home.db go, a.db
	// (only in the client's list) stays.
	EXPECT_FALSE(s.e.exists("data/b.db"));
	EXPECT_FALSE(s.e.exists("home.db"));
	EXPECT_TRUE(s.e.exists("data/a.db"));
	EXPECT_TRUE(s.e.exists("data/keep.db"));
	EXPECT_FALSE(s.e.exists("data/__dbq.q.db.0"));
	EXPECT_FALSE(s.e.exists("data/__dbq.q.db.1"));
	EXPECT_FALSE(s.e.exists("logs/log.0000000001"));
	EXPECT_FALSE(s.e.exists("logs/log.0000000002"));
	EXPECT_TRUE(s.e.exists("logs/notalog"));
	EXPECT_TRUE(s.e.exists("DB_CONFIG"));
	EXPECT_TRUE(s.outside_intact());
	EXPECT_TRUE(s.e.cap.has_error("refusing file name"));
	EXPECT_FALSE(s.e.exists(REP_INITNAME));
	// Nothing left to clean: no file, no error.
	EXPECT_EQ(__rep_init_cleanup_files(env), 0);
}

TEST(RepInitCleanup, OnlyFirstListOrDamagedFile)
{
	CleanupScene s;
	ENV *env = s.e.env();
	// A crash while local databases were being removed: the first list.
	auto own = make_list(env, DB_REPVERSION, {{"a.db", 0}});
	DB_FH *fhp = nullptr;
	ASSERT_EQ(__rep_init_file_write(env, own.data(),
	    (uint32_t)own.size(), &fhp), 0);
	(void)__os_closehandle(env, fhp);
	ASSERT_EQ(__rep_init_cleanup_files(env), 0);
	EXPECT_FALSE(s.e.exists("data/a.db"));
	EXPECT_TRUE(s.e.exists("data/b.db"));
	EXPECT_FALSE(s.e.exists("logs/log.0000000001"));
	EXPECT_FALSE(s.e.exists(REP_INITNAME));

	// A damaged file is deleted and nothing else is.
	s.e.touch("logs/log.0000000003");
	write_raw(s.e, words_then({0, 2, 5, 400}));
	ASSERT_EQ(__rep_init_cleanup_files(env), 0);
	EXPECT_FALSE(s.e.exists(REP_INITNAME));
	EXPECT_TRUE(s.e.exists("logs/log.0000000003"));
	EXPECT_TRUE(s.e.exists("data/b.db"));
	write_raw(s.e, words_then({0}));
	ASSERT_EQ(__rep_init_cleanup_files(env), 0);
	EXPECT_FALSE(s.e.exists(REP_INITNAME));
	EXPECT_TRUE(s.e.exists("logs/log.0000000003"));
}

} // namespace
