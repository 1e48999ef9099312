// The damaged-log table: a log of several files, written by a process that
// then died, is damaged one way per row and recovered in a child process.
// Each damage (flipped bytes, damaged headers, torn writes, sectors that a
// power cut never wrote) ends in an error that names it, with every log
// file left as
// it was, or in the right end of the log, with every commit before that
// end recovered: never a crash, never a silent loss, never zeros written
// over records that still validate.  And a cursor that steps into a
// damaged file header.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "kdb_int.h"
#include "rec_test_util.h"
#include "../log/log_test_util.h"

using namespace rectest;
using envtest::read_file;
using envtest::write_file;
using logtest::log_name;
using logtest::put_u32le;
using logtest::u32le;

namespace {

const uint32_t LG_MAX = 8192;
const uint32_t COMMITS = 300;
const uint32_t FIRST = 1, MIDDLE = 2, LAST = 0;	/* LAST: the last file */

struct Raw {
	uint32_t file, offset, len;
};

// The log files of a home, their records as laid out in the files, and
// the LSN of each transaction's commit record by its note's tag.
struct Log {
	std::string home;
	std::map<uint32_t, std::string> files;
	std::vector<Raw> recs;
	std::map<uint32_t, DB_LSN> commit_of;

	explicit Log(const std::string &h) : home(h)
	{
		for (uint32_t n = 1;; n++) {
			std::string path = home + "/" + log_name(n);
			if (!envtest::exists(path))
				break;
			files[n] = read_file(path);
		}
		std::map<uint32_t, uint32_t> tag_of;	/* by txnid */
		for (auto &f : files) {
			const std::string &b = f.second;
			uint32_t len;
			for (uint32_t off = 28; off + 12 <= b.size() &&
			    (len = u32le(b, off + 4)) != 0; off += len) {
				uint32_t type = u32le(b, off + 12);
				uint32_t txnid = u32le(b, off + 16);
				if (type == NOTE_TYPE)
					tag_of[txnid] = u32le(b, off + 28);
				else if (type == DB___txn_regop)
					commit_of[tag_of[txnid]] = { f.first,
					    off };
				recs.push_back({ f.first, off, len });
			}
		}
	}
	uint32_t number(uint32_t which) const
	{
		return which == LAST ? files.rbegin()->first : which;
	}
	std::string &bytes(uint32_t which) { return files[number(which)]; }
	std::vector<Raw> in(uint32_t which) const
	{
		std::vector<Raw> v;
		for (auto &r : recs)
			if (r.file == number(which))
				v.push_back(r);
		return v;
	}
	Raw middle(uint32_t which) const
	{
		auto v = in(which);
		return v[v.size() / 2];
	}
	Raw tail(uint32_t which) const { return in(which).back(); }
	void flip(uint32_t which, size_t off) { bytes(which)[off] ^= 0x40; }
	void save() const
	{
		for (auto &f : files)
			write_file(home + "/" + log_name(f.first), f.second);
	}
};

DB_LSN
lsn_of(const Raw &r)
{
	return { r.file, r.offset };
}

// The log every row starts from: COMMITS transactions of one note each,
// committed by a process that then dies without closing anything.
const std::string &
template_home()
{
	static TempDir dir;
	static bool made = false;
	if (!made) {
		std::string h = dir.path();
		pid_t pid = spawn([h] {
			DB_ENV *dbenv = nullptr;
			if (db_env_create(&dbenv, 0) != 0 ||
			    dbenv->set_app_dispatch(dbenv, note_dispatch) != 0 ||
			    dbenv->set_lg_bsize(dbenv, 4096) != 0 ||
			    dbenv->set_lg_max(dbenv, LG_MAX) != 0 ||
			    dbenv->open(dbenv, h.c_str(), TXN_OPEN, 0) != 0)
				_exit(2);
			for (uint32_t k = 1; k <= COMMITS; k++) {
				DB_TXN *t = nullptr;
				if (dbenv->txn_begin(dbenv, nullptr, &t, 0) != 0 ||
				    note(dbenv->env, t, k) != 0 ||
				    t->commit(t, 0) != 0)
					_exit(3);
			}
			_exit(0);
		});
		int status = 0;
		EXPECT_EQ(waitpid(pid, &status, 0), pid);
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
		made = true;
	}
	return dir.path();
}

// A fresh home holding a copy of the template's log files.
void
copy_log(const TempDir &to)
{
	for (auto &e : std::filesystem::directory_iterator(template_home()))
		if (e.path().filename().string().rfind("log.", 0) == 0)
			std::filesystem::copy_file(e.path(),
			    to.file(e.path().filename().string()));
}

// What a child process reports: its result code, the tags its recovery
// redid and the errors it saw; exited is false when it died of a signal.
struct Outcome {
	bool exited = false;
	int ret = 0;
	std::set<uint32_t> redone;
	std::string errors;
};

Outcome
in_child(std::function<void(std::string *)> body)
{
	int fds[2];
	Outcome out;
	if (pipe(fds) != 0)
		return out;
	pid_t pid = spawn([&] {
		close(fds[0]);
		std::string report;
		body(&report);
		if (write(fds[1], report.data(), report.size()) < 0)
			_exit(1);
		_exit(0);
	});
	close(fds[1]);
	std::string got;
	char buf[4096];
	ssize_t n;
	while ((n = read(fds[0], buf, sizeof(buf))) > 0)
		got.append(buf, (size_t)n);
	close(fds[0]);
	int status = 0;
	(void)waitpid(pid, &status, 0);
	out.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
	std::istringstream in(got);
	std::string tags;
	in >> out.ret;
	in.ignore(1);
	std::getline(in, tags);
	std::istringstream ts(tags);
	for (uint32_t t; ts >> t;)
		out.redone.insert(t);
	out.errors.assign(std::istreambuf_iterator<char>(in), {});
	return out;
}

std::string
report(int ret, const std::vector<uint32_t> &tags, const Captured &cap)
{
	std::string s = std::to_string(ret) + "\n";
	for (uint32_t t : tags)
		s += std::to_string(t) + " ";
	return s + "\n" + cap.all_errors();
}

// One damage: it changes the log and returns the LSN the log must end at,
// or, with an error expected, the text the error must hold.
struct Row {
	std::string what;
	std::function<DB_LSN(Log &)> damage;
	const char *error;
};

// A byte flipped in a record in the middle of a file or in its last one,
// at an offset in the record (from its end when negative).
struct Flip {
	const char *what;
	uint32_t which;
	bool last_record;
	int at;
	const char *error;
};

// The header of a file damaged in one field.
struct Field {
	const char *what;
	size_t off;
	uint32_t value;		/* written over the field */
	const char *error;
};

std::vector<Row>
rows()
{
	std::vector<Row> v = {
		{ "sound log", [](Log &l) {
			Raw t = l.tail(LAST);
			return DB_LSN{ t.file, t.offset + t.len };
		}, nullptr },
		{ "torn last write: half a record", [](Log &l) {
			Raw r = l.tail(LAST);
			for (uint32_t i = r.len / 2; i < r.len; i++)
				l.bytes(LAST)[r.offset + i] = 0;
			return lsn_of(r);
		}, nullptr },
		{ "torn last write: a header and stale bytes", [](Log &l) {
			Raw r = l.tail(LAST);
			for (uint32_t i = 12; i < r.len + 300; i++)
				l.bytes(LAST)[r.offset + i] = (char)(i * 37);
			return lsn_of(r);
		}, nullptr },
	};
	// A power cut that kept later sectors of the unsynced tail but not
	// earlier ones: the sectors never written read as zeros.  The log
	// ends at the record the hole cuts; a zeroed stretch that is no
	// whole never-written sector, or one in an earlier file, is damage.
	v.push_back({ "last file: never-written sectors, valid records after",
	    [](Log &l) {
		Raw r = l.middle(LAST);
		std::string &b = l.bytes(LAST);
		size_t to = std::min(b.size(), (size_t)((r.offset / 512 + 2) *
		    512));
		for (size_t i = r.offset + 12; i < to; i++)
			b[i] = 0;
		return lsn_of(r);
	    }, nullptr });
	v.push_back({ "last file: a zeroed stretch short of a sector",
	    [](Log &l) {
		for (const Raw &r : l.in(LAST)) {
			if (r.offset < l.middle(LAST).offset ||
			    (r.offset + 12) / 512 != (r.offset + r.len) / 512)
				continue;
			for (uint32_t i = 12; i < r.len; i++)
				l.bytes(LAST)[r.offset + i] = 0;
			break;
		}
		return DB_LSN{};
	    }, "valid records follow" });
	v.push_back({ "earlier file: never-written sectors", [](Log &l) {
		Raw r = l.middle(MIDDLE);
		std::string &b = l.bytes(MIDDLE);
		for (size_t i = r.offset + 12; i < (r.offset / 512 + 2) * 512 &&
		    i < b.size(); i++)
			b[i] = 0;
		return DB_LSN{};
	    }, "zero length records" });
	const Flip flips[] = {
		{ "last file: a byte flipped in a middle record", LAST, false,
		    -2, "valid records follow" },
		{ "last file: a middle record's length", LAST, false, 4,
		    "valid records follow" },
		{ "last file: a middle record's prev", LAST, false, 0,
		    "valid records follow" },
		{ "last file: a byte flipped in the last record", LAST, true,
		    -2, nullptr },
		{ "earlier file: a byte flipped in a middle record", MIDDLE,
		    false, -2, "checksum mismatch" },
		{ "earlier file: a byte flipped in its last record", MIDDLE,
		    true, -2, "checksum mismatch" },
	};
	for (auto &f : flips)
		v.push_back({ f.what, [f](Log &l) {
			Raw r = f.last_record ? l.tail(f.which) :
			    l.middle(f.which);
			l.flip(f.which, f.at < 0 ? r.offset + r.len + f.at :
			    r.offset + f.at);
			return f.error != nullptr ? DB_LSN{} : lsn_of(r);
		}, f.error });
	const Field fields[] = {
		{ "prev", 0, 0x100, "checksum mismatch" },
		{ "length", 4, 29, "size mismatch" },
		{ "checksum", 8, 0xdeadbeef, "checksum mismatch" },
		{ "magic", 12, 0x040989, "magic number" },
		{ "version 0", 16, 0, "log version 0" },
		{ "version 1", 16, 1, "log version 1" },
		{ "version 7", 16, 7, "log version 7" },
		{ "version 9", 16, 9, "log version 9" },
		{ "version 15", 16, 15, "log version 15" },
		{ "version 17", 16, 17, "unsupported log version 17" },
		{ "file size", 20, LG_MAX * 2, "checksum mismatch" },
		{ "reserved", 24, 1, "checksum mismatch" },
	};
	const std::pair<uint32_t, const char *> files[] = {
		{ FIRST, "first" }, { MIDDLE, "middle" }, { LAST, "last" } };
	for (auto &f : files)
		for (auto &fl : fields) {
			uint32_t which = f.first;
			v.push_back({ std::string(f.second) + " file header: " +
			    fl.what, [which, fl](Log &l) {
				put_u32le(l.bytes(which), fl.off, fl.value);
				return DB_LSN{};
			}, fl.error });
		}
	return v;
}

TEST(LogDamage, ErrorOrTheRightEndNeverLoss)
{
	{
		Log t(template_home());
		ASSERT_GE(t.files.size(), 3u);
		ASSERT_GE(t.in(LAST).size(), 8u);
		ASSERT_EQ(t.commit_of.size(), COMMITS);
	}
	for (auto &row : rows()) {
		SCOPED_TRACE(row.what);
		TempDir home;
		copy_log(home);
		Log log(home.path());
		DB_LSN end = row.damage(log);
		log.save();
		std::string h = home.path();
		Outcome out = in_child([h](std::string *rep) {
			RecEnv e(h, DB_RECOVER);
			*rep = report(e.open_ret, tags_of(DB_TXN_FORWARD),
			    e.cap);
		});
		ASSERT_TRUE(out.exited) << "recovery crashed";
		Log after(h);
		if (row.error != nullptr) {
			EXPECT_NE(out.ret, 0);
			EXPECT_NE(out.errors.find(row.error), std::string::npos)
			    << out.errors;
			// Every log file is as it was, and no other is there.
			EXPECT_EQ(after.files.size(), log.files.size());
			for (auto &f : log.files)
				EXPECT_TRUE(after.files[f.first] == f.second)
				    << "log file " << f.first << " changed";
			continue;
		}
		EXPECT_EQ(out.ret, 0) << out.errors;
		std::set<uint32_t> want;
		for (auto &c : log.commit_of)
			if (log_compare(&c.second, &end) < 0)
				want.insert(c.first);
		EXPECT_EQ(out.redone, want);
		// Nothing before the end was changed.
		for (auto &f : log.files)
			EXPECT_TRUE(f.first >= end.file ||
			    after.files[f.first] == f.second)
			    << "log file " << f.first << " changed";
		EXPECT_EQ(after.files[end.file].substr(0, end.offset),
		    log.files[end.file].substr(0, end.offset));
	}
}

// A cursor stepping from one file into the next, whose header was damaged
// after the environment was opened, stops there with an error naming the
// header's version.
TEST(LogDamage, CursorIntoADamagedFileHeader)
{
	TempDir home;
	copy_log(home);
	std::string h = home.path();
	Outcome out = in_child([h](std::string *rep) {
		Captured cap;
		envtest::Env dbenv(&cap);
		int ret = dbenv->open(dbenv.get(), h.c_str(),
		    DB_CREATE | DB_INIT_LOG, 0);
		Log log(h);
		put_u32le(log.bytes(MIDDLE), 16, 7);
		log.save();
		DB_LOGC *c = nullptr;
		if (ret == 0)
			ret = dbenv->log_cursor(dbenv.get(), &c, 0);
		if (ret == 0) {
			DB_LSN lsn = { FIRST, 28 };
			DBT dbt;
			memset(&dbt, 0, sizeof(dbt));
			for (uint32_t fl = DB_SET; (ret = c->get(c, &lsn, &dbt,
			    fl)) == 0; fl = DB_NEXT)
				;
		}
		*rep = report(ret, {}, cap);
	});
	ASSERT_TRUE(out.exited) << "the cursor crashed";
	EXPECT_EQ(out.ret, DB_RUNRECOVERY) << out.errors;
	EXPECT_NE(out.errors.find("log file 2 header: log version 7"),
	    std::string::npos) << out.errors;
}

} // namespace
