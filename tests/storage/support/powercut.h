// The power-cut simulation the storage tests and the long-run program
// share.  A Disk keeps, from the operating-system layer's record of file
// events (os/os_fault.cpp), what each file under an environment's home
// would hold on a disk: what its syncs made durable and the writes and
// truncations since, and the directory's names as its last sync left them
// with the creations, renames and removals since.  At a cut it rebuilds
// the home in another directory by a seeded policy: for the contents only
// what was synced, everything, a prefix or a random subset of the later
// writes, or those writes torn at 512-byte sectors (a disk writes whole
// sectors as the system's cache held them, so a write that reaches it
// carries the earlier writes that share its sectors); for the names only
// what a directory sync made durable, also what a later file sync carried
// (a journalling file system commits the names with the data), all, or a
// prefix of the changes.
//
// run_round drives one round: an environment in the home, a database of
// one access method written by 1 or more threads (each thread its own
// keys, numbered transactions that the round's seed makes, some aborted),
// a cut after a random number of commits and further file events, the
// rebuild, then recovery and the checks: every commit reported before the
// cut present with its values (in the modes that promise it), nothing
// visible that neither a commit nor the one commit in flight per thread
// made, DB->verify clean, and a second recovery that changes neither the
// data nor the file.  The same seed gives the same transactions, the same
// cut and the same policy; with one thread it replays the round exactly.
//
// Header only, with no test framework, so that the long-run program under
// bench/ uses it too: include it by its relative path.
#ifndef TESTS_STORAGE_SUPPORT_POWERCUT_H
#define TESTS_STORAGE_SUPPORT_POWERCUT_H

#include "kdb_int.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace powercut {

// How the contents of files are rebuilt from the writes after their last
// sync, and how the names are rebuilt from the changes after the last
// directory sync.
enum Contents { C_SYNCED, C_ALL, C_PREFIX, C_SUBSET, C_TORN, C_KINDS };
enum Names { N_DIRSYNC, N_WITH_DATA, N_ALL, N_PREFIX, N_KINDS };

inline const char *
contents_name(int c)
{
	static const char *const n[] = {"synced", "all", "prefix", "subset",
	    "torn"};
	return c >= 0 && c < C_KINDS ? n[c] : "?";
}

inline const char *
names_name(int c)
{
	static const char *const n[] = {"dir-sync", "with-data", "all",
	    "prefix"};
	return c >= 0 && c < N_KINDS ? n[c] : "?";
}

// The bytes of a sector: writes are torn at these boundaries.
const uint64_t SECTOR = 512;

// What a rebuild made: the files, and the page writes of database files
// it tore (some sectors written, some not) with the file and offset of
// each.
struct Rebuilt {
	std::vector<std::string> files;
	std::vector<std::pair<std::string, uint64_t>> torn;
};

class Disk {
public:
	// home: the absolute path of the directory whose files are kept.
	explicit Disk(const std::string &home) : home_(home) {}
	~Disk() { stop(); }
	Disk(const Disk &) = delete;
	Disk &operator=(const Disk &) = delete;

	void start() { __os_fault_set_event_hook(&Disk::hook, this); }
	void stop() { __os_fault_set_event_hook(nullptr, nullptr); }

	// The cut: from now on nothing reaches the disk.
	void cut()
	{
		std::lock_guard<std::mutex> g(mu_);
		cut_.store(true);
	}
	// The cut after n more file events (n >= 1).
	void cut_after(uint64_t n)
	{
		std::lock_guard<std::mutex> g(mu_);
		countdown_ = n;
	}
	bool is_cut() const { return cut_.load(); }
	// Take an event as the operating-system layer's hook hands it: for
	// tests of the rebuild itself.
	uint64_t feed(const DB_OS_EVENT &ev) { return on_event(&ev); }
	uint64_t events() const { return seq_; }

	// Rebuild the home in dir as the disk could hold it after the cut.
	Rebuilt rebuild(const std::string &dir, std::mt19937_64 &rng,
	    int contents, int names) const
	{
		std::lock_guard<std::mutex> g(mu_);
		std::map<std::string, size_t> m = names_synced_;
		size_t n = name_ops_.size();
		if (names == N_DIRSYNC)
			n = 0;
		else if (names == N_WITH_DATA) {
			n = 0;
			while (n < name_ops_.size() &&
			    name_ops_[n].seq < last_file_sync_)
				++n;
		} else if (names == N_PREFIX)
			n = rng() % (name_ops_.size() + 1);
		for (size_t i = 0; i < n; ++i)
			apply_name(m, name_ops_[i]);

		Rebuilt r;
		for (const auto &e : m) {
			const File &f = files_[e.second];
			std::string disk = f.synced, cache = f.synced;
			Extents torn;
			size_t np = f.pending.size();
			if (contents == C_SYNCED)
				np = 0;
			else if (contents == C_PREFIX)
				np = rng() % (np + 1);
			else if (contents != C_ALL)
				np = f.pending.size();
			for (size_t i = 0; i < f.pending.size(); ++i) {
				const Op &op = f.pending[i];
				apply(cache, op);
				if (i >= np)
					continue;
				bool all = contents != C_SUBSET &&
				    contents != C_TORN;
				if (op.trunc) {
					if (all || rng() % 2 == 0)
						disk.resize(op.off);
					continue;
				}
				if (contents == C_TORN)
					torn_write(disk, cache, op, rng,
					    &torn);
				else if (all || rng() % 2 == 0)
					copy_sectors(disk, cache, op.off,
					    op.off + op.data.size());
			}
			if (e.first.compare(0, 4, "log.") != 0)
				torn_pages(disk, torn, e.first, &r);
			std::ofstream out(dir + "/" + e.first,
			    std::ios::binary | std::ios::trunc);
			out.write(disk.data(), (std::streamsize)disk.size());
			r.files.push_back(e.first);
		}
		return r;
	}

private:
	struct Op {
		uint64_t seq;
		bool trunc;
		uint64_t off;
		std::string data;
	};
	struct File {
		uint64_t ident;
		std::string synced;
		std::vector<Op> pending;
	};
	enum { LINK, RENAME, UNLINK };
	struct NameOp {
		uint64_t seq;
		int kind;
		std::string a, b;
		size_t file;
	};

	static void apply(std::string &c, const Op &op)
	{
		if (op.trunc) {
			c.resize(op.off);
			return;
		}
		if (c.size() < op.off + op.data.size())
			c.resize(op.off + op.data.size());
		memcpy(&c[op.off], op.data.data(), op.data.size());
	}

	// A disk writes whole sectors of what the system's cache holds:
	// the sectors [from, to) touches, as the cache held them just after
	// the write, reach the disk.
	static void copy_sectors(std::string &disk, const std::string &cache,
	    uint64_t from, uint64_t to)
	{
		uint64_t a = from / SECTOR * SECTOR;
		uint64_t b = std::min<uint64_t>((to + SECTOR - 1) / SECTOR *
		    SECTOR, cache.size());
		if (a >= b)
			return;
		if (disk.size() < b)
			disk.resize(b);
		memcpy(&disk[a], cache.data() + a, b - a);
	}

	// The bytes [from, to) of c, zeros past its end.
	static std::string range_of(const std::string &c, uint64_t from,
	    uint64_t to)
	{
		std::string s(to - from, '\0');
		if (from < c.size())
			memcpy(&s[0], c.data() + from,
			    std::min<uint64_t>(to, c.size()) - from);
		return s;
	}

	// The extents (offset, length) a rebuild tore writes of, each with
	// every whole image it had: as the disk held it before the first of
	// those writes, and as each of them left it.
	typedef std::map<std::pair<uint64_t, uint64_t>,
	    std::vector<std::string>> Extents;

	// A write whose sectors reach the disk each or not.
	static void torn_write(std::string &disk, const std::string &cache,
	    const Op &op, std::mt19937_64 &rng, Extents *torn)
	{
		uint64_t end = op.off + op.data.size();
		auto it = torn->find({op.off, op.data.size()});
		if (it == torn->end())
			it = torn->emplace(std::make_pair(op.off,
			    (uint64_t)op.data.size()),
			    std::vector<std::string>{range_of(disk, op.off,
			    end)}).first;
		it->second.push_back(range_of(cache, op.off, end));
		for (uint64_t p = op.off / SECTOR * SECTOR; p < end;
		    p += SECTOR)
			if (rng() % 2 == 0)
				copy_sectors(disk, cache, p, p + 1);
	}

	// The torn pages of a rebuilt file: those whose bytes on the disk
	// are none of the images the page ever had.  A later write that
	// reached every sector it changed mends an earlier torn one, and a
	// page the file no longer holds whole (cut off by a truncation, or
	// the file's last page with its tail never written, which reads as
	// past the end) is not there to be trusted.
	static void torn_pages(const std::string &disk, const Extents &torn,
	    const std::string &name, Rebuilt *r)
	{
		for (const auto &e : torn) {
			uint64_t off = e.first.first, end = off +
			    e.first.second;
			if (disk.size() < end)
				continue;
			std::string now = range_of(disk, off, end);
			if (std::find(e.second.begin(), e.second.end(), now) ==
			    e.second.end())
				r->torn.emplace_back(name, off);
		}
	}

	static void apply_name(std::map<std::string, size_t> &m,
	    const NameOp &op)
	{
		switch (op.kind) {
		case LINK:
			m[op.a] = op.file;
			break;
		case RENAME: {
			auto it = m.find(op.a);
			if (it == m.end())
				break;
			size_t f = it->second;
			m.erase(it);
			m[op.b] = f;
			break;
		}
		case UNLINK:
			m.erase(op.a);
			break;
		}
	}

	// The name of path in the home, empty for a path elsewhere and for
	// the region files, which recovery makes afresh.
	std::string name_of(const char *path) const
	{
		if (path == nullptr)
			return std::string();
		std::string p(path);
		if (p.compare(0, home_.size() + 1, home_ + "/") != 0)
			return std::string();
		std::string n = p.substr(home_.size() + 1);
		if (n.empty() || n.find('/') != std::string::npos ||
		    n == "__db.register")
			return std::string();
		if (n.size() > 5 && n.compare(0, 5, "__db.") == 0 &&
		    n.find_first_not_of("0123456789", 5) == std::string::npos)
			return std::string();
		return n;
	}

	static uint64_t hook(void *arg, const DB_OS_EVENT *ev)
	{
		return static_cast<Disk *>(arg)->on_event(ev);
	}

	uint64_t on_event(const DB_OS_EVENT *ev)
	{
		std::lock_guard<std::mutex> g(mu_);
		if (cut_.load())
			return 0;
		uint64_t seq = ++seq_;
		if (countdown_ != 0 && --countdown_ == 0)
			cut_.store(true);
		switch (ev->kind) {
		case DB_OS_EV_OPEN: {
			std::string n = name_of(ev->path);
			if (n.empty())
				break;
			auto it = names_now_.find(n);
			if (it != names_now_.end() &&
			    files_[it->second].ident == ev->file) {
				if (ev->trunc)
					files_[it->second].pending.push_back(
					    Op{seq, true, 0, std::string()});
				break;
			}
			size_t f = files_.size();
			files_.push_back(File{ev->file, std::string(), {}});
			live_[ev->file] = f;
			names_now_[n] = f;
			name_ops_.push_back(NameOp{seq, LINK, n, "", f});
			break;
		}
		case DB_OS_EV_WRITE:
		case DB_OS_EV_TRUNCATE: {
			auto it = live_.find(ev->file);
			if (it == live_.end())
				break;
			File &f = files_[it->second];
			Op op{seq, ev->kind == DB_OS_EV_TRUNCATE, ev->offset,
			    ev->kind == DB_OS_EV_WRITE ? std::string(
			    (const char *)ev->data, ev->len) : std::string()};
			if (ev->dsync)
				apply(f.synced, op);
			else
				f.pending.push_back(std::move(op));
			break;
		}
		case DB_OS_EV_SYNC_BEGIN:
		case DB_OS_EV_DIRSYNC_BEGIN:
			return seq;
		case DB_OS_EV_SYNC_DONE: {
			auto it = live_.find(ev->file);
			if (it == live_.end())
				break;
			File &f = files_[it->second];
			size_t i = 0;
			for (; i < f.pending.size() &&
			    f.pending[i].seq < ev->token; ++i)
				apply(f.synced, f.pending[i]);
			f.pending.erase(f.pending.begin(),
			    f.pending.begin() + (long)i);
			last_file_sync_ = std::max(last_file_sync_,
			    ev->token);
			break;
		}
		case DB_OS_EV_DIRSYNC_DONE: {
			if (ev->path == nullptr || home_ != ev->path)
				break;
			size_t i = 0;
			for (; i < name_ops_.size() &&
			    name_ops_[i].seq < ev->token; ++i)
				apply_name(names_synced_, name_ops_[i]);
			name_ops_.erase(name_ops_.begin(),
			    name_ops_.begin() + (long)i);
			break;
		}
		case DB_OS_EV_RENAME: {
			std::string a = name_of(ev->path), b =
			    name_of(ev->path2);
			auto it = names_now_.find(a);
			if (a.empty() || b.empty() || it == names_now_.end())
				break;
			size_t f = it->second;
			names_now_.erase(it);
			names_now_[b] = f;
			name_ops_.push_back(NameOp{seq, RENAME, a, b, f});
			break;
		}
		case DB_OS_EV_UNLINK: {
			std::string a = name_of(ev->path);
			auto it = names_now_.find(a);
			if (a.empty() || it == names_now_.end())
				break;
			names_now_.erase(it);
			name_ops_.push_back(NameOp{seq, UNLINK, a, "", 0});
			break;
		}
		}
		return 0;
	}

	std::string home_;
	mutable std::mutex mu_;
	std::atomic<bool> cut_{false};
	uint64_t countdown_ = 0;
	uint64_t seq_ = 0;
	uint64_t last_file_sync_ = 0;
	std::vector<File> files_;
	std::map<uint64_t, size_t> live_;
	std::map<std::string, size_t> names_synced_, names_now_;
	std::vector<NameOp> name_ops_;
};

// ---------------------------------------------------------------------
// A round.

enum Mode { M_SYNC, M_DSYNC, M_WRITE_NOSYNC };

inline const char *
mode_name(int m)
{
	return m == M_SYNC ? "sync" : m == M_DSYNC ? "dsync" : "write-nosync";
}

inline const char *
method_name(DBTYPE t)
{
	return t == DB_BTREE ? "btree" : t == DB_HASH ? "hash" :
	    t == DB_RECNO ? "recno" : "queue";
}

struct Config {
	DBTYPE method = DB_BTREE;
	int mode = M_SYNC;
	int threads = 1;
	uint32_t pagesize = 512;
	bool checksum = false;
	bool torn = true;	// The rebuild may tear writes at sectors.
	uint32_t txns = 60;	// Transactions per thread at most.
	uint32_t keys = 60;	// Keys per thread.
};

// What a round found.  A round fails when failure is not empty.
struct Result {
	uint64_t seed = 0;
	int contents = 0, names = 0;
	uint32_t commits = 0;	// Reported before the cut.
	uint32_t lost = 0;	// Reported commits missing after recovery.
	size_t torn = 0;	// Pages the rebuild left torn.
	std::string torn_pages;	// Which: "file page N, ...".
	bool torn_detected = false;	// Recovery or verify named damage.
	bool torn_undetected = false;	// Checksummed, torn, and used.
	bool failed_recovery = false, verify_failed = false;
	bool wrong_data = false, second_changed = false;
	std::string failure;	// Empty: the round passed.
	std::string errors;	// What the environment reported.
};

const uint32_t QUEUE_RE_LEN = 48;
const int QUEUE_PAD = '_';
const uint32_t RECNOS_PER_THREAD = 1000;

// One operation of a transaction: a put of value, or a delete.
struct Op {
	std::string key;
	bool del;
	std::string value;
};

// Transaction txn of thread t in the round of seed: its operations, and
// whether it aborts.  The same arguments always give the same.
inline std::vector<Op>
txn_ops(const Config &cfg, uint64_t seed, int t, uint32_t txn, bool *aborts)
{
	std::mt19937_64 rng(seed * 0x9e3779b97f4a7c15ull +
	    (uint64_t)t * 1000003u + txn);
	*aborts = rng() % 8 == 0;
	std::vector<Op> ops(1 + rng() % 6);
	for (Op &op : ops) {
		uint32_t k = (uint32_t)(rng() % cfg.keys);
		if (cfg.method == DB_BTREE || cfg.method == DB_HASH) {
			char b[32];
			snprintf(b, sizeof(b), "t%d-%04u", t, k);
			op.key = b;
		} else {
			db_recno_t r = (db_recno_t)t * RECNOS_PER_THREAD +
			    k + 1;
			op.key.assign((const char *)&r, sizeof(r));
		}
		op.del = rng() % 5 == 0;
		if (op.del)
			continue;
		size_t len = cfg.method == DB_QUEUE ?
		    8 + rng() % (QUEUE_RE_LEN - 8) : rng() % 12 == 0 ?
		    400 + rng() % 1600 : 8 + rng() % 60;
		op.value.assign(len, (char)('a' + rng() % 26));
		std::string tag = std::to_string(t) + "." +
		    std::to_string(txn);
		op.value.replace(0, std::min(tag.size(), len), tag, 0,
		    std::min(tag.size(), len));
		if (cfg.method == DB_QUEUE)
			op.value.resize(QUEUE_RE_LEN, (char)QUEUE_PAD);
	}
	return ops;
}

typedef std::map<std::string, std::string> Model;

inline int
thread_of(const Config &cfg, const std::string &key)
{
	if (cfg.method == DB_BTREE || cfg.method == DB_HASH)
		return key.size() > 1 && key[0] == 't' ? atoi(key.c_str() + 1) :
		    -1;
	if (key.size() != sizeof(db_recno_t))
		return -1;
	db_recno_t r;
	memcpy(&r, key.data(), sizeof(r));
	return r == 0 ? -1 : (int)((r - 1) / RECNOS_PER_THREAD);
}

inline DBT
dbt_of(const std::string &s)
{
	DBT d;
	memset(&d, 0, sizeof(d));
	d.data = (void *)s.data();
	d.size = (uint32_t)s.size();
	return d;
}

inline void
collect_errors(const DB_ENV *dbenv, const char *, const char *msg)
{
	std::string *s = static_cast<std::string *>(dbenv->app_private);
	*s += msg;
	*s += "\n";
}

inline int
env_open(DB_ENV **dbenvp, const std::string &home, const Config &cfg,
    uint32_t extra, std::string *errors)
{
	DB_ENV *dbenv = nullptr;
	int ret = db_env_create(&dbenv, 0);
	if (ret != 0)
		return ret;
	dbenv->app_private = errors;
	dbenv->set_errcall(dbenv, collect_errors);
	(void)dbenv->set_cachesize(dbenv, 0, 128 * 1024, 1);
	(void)dbenv->set_lg_max(dbenv, 256 * 1024);
	(void)dbenv->set_lk_detect(dbenv, DB_LOCK_DEFAULT);
	if (cfg.mode == M_DSYNC)
		(void)dbenv->log_set_config(dbenv, DB_LOG_DSYNC, 1);
	if (cfg.mode == M_WRITE_NOSYNC)
		(void)dbenv->set_flags(dbenv, DB_TXN_WRITE_NOSYNC, 1);
	ret = dbenv->open(dbenv, home.c_str(), DB_CREATE | DB_INIT_LOCK |
	    DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN | DB_THREAD | extra, 0);
	if (ret != 0) {
		(void)dbenv->close(dbenv, 0);
		return ret;
	}
	*dbenvp = dbenv;
	return 0;
}

const char *const DB_NAME = "pc.db";

inline int
db_open(DB_ENV *dbenv, DB **dbpp, const Config &cfg, uint32_t flags)
{
	DB *dbp = nullptr;
	int ret = db_create(&dbp, dbenv, 0);
	if (ret != 0)
		return ret;
	(void)dbp->set_pagesize(dbp, cfg.pagesize);
	if (cfg.checksum)
		(void)dbp->set_flags(dbp, DB_CHKSUM);
	if (cfg.method == DB_QUEUE) {
		(void)dbp->set_re_len(dbp, QUEUE_RE_LEN);
		(void)dbp->set_re_pad(dbp, QUEUE_PAD);
	}
	ret = dbp->open(dbp, nullptr, DB_NAME, nullptr, cfg.method,
	    flags | DB_AUTO_COMMIT | DB_THREAD, 0644);
	if (ret != 0) {
		(void)dbp->close(dbp, 0);
		return ret;
	}
	*dbpp = dbp;
	return 0;
}

// Every pair of the database; false when the walk failed.
inline bool
read_all(DB *dbp, Model *m)
{
	DBC *c = nullptr;
	if (dbp->cursor(dbp, nullptr, &c, 0) != 0)
		return false;
	DBT k, d;
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	int ret;
	while ((ret = c->get(c, &k, &d, DB_NEXT)) == 0)
		(*m)[std::string((const char *)k.data, k.size)] =
		    std::string((const char *)d.data, d.size);
	(void)c->close(c);
	return ret == DB_NOTFOUND;
}

inline std::string
file_bytes(const std::string &path)
{
	std::ifstream f(path, std::ios::binary);
	std::stringstream ss;
	ss << f.rdbuf();
	return ss.str();
}

// A directory made for the round and removed with it.
struct Scratch {
	std::string path;
	Scratch()
	{
		// A memory file system where there is one: the disk the
		// round keeps is the model, real syncs only cost time.
		char shm[] = "/dev/shm/kvpowercutXXXXXX";
		char tmpl[] = "/tmp/kvpowercutXXXXXX";
		char *p = access("/dev/shm", W_OK) == 0 ? mkdtemp(shm) :
		    nullptr;
		if (p == nullptr)
			p = mkdtemp(tmpl);
		path = p == nullptr ? "" : p;
	}
	~Scratch()
	{
		std::error_code ec;
		std::filesystem::remove_all(path, ec);
	}
};

// What thread t left, per the transactions it reached.
struct ThreadLog {
	uint32_t reported = 0;	// Last commit returned before the cut.
	uint32_t attempted = 0;	// Last transaction that reached commit.
	uint32_t commits = 0;	// Commits returned before the cut.
	std::string error;	// A failure of the workload itself.
};

// Damage named by recovery or verify: what a torn page must give.
inline bool
names_damage(const std::string &errors)
{
	return errors.find("checksum") != std::string::npos ||
	    errors.find("torn") != std::string::npos ||
	    errors.find("damaged") != std::string::npos;
}

inline std::string
key_text(const Config &cfg, const std::string &k)
{
	if (cfg.method == DB_BTREE || cfg.method == DB_HASH)
		return k;
	db_recno_t r = 0;
	memcpy(&r, k.data(), std::min(k.size(), sizeof(r)));
	return "#" + std::to_string(r);
}

// The first few differences between what was expected and what was got.
inline std::string
diff(const Config &cfg, const Model &want, const Model &got)
{
	std::string s;
	int n = 0;
	for (const auto &e : want) {
		auto it = got.find(e.first);
		if (it == got.end())
			s += key_text(cfg, e.first) + " missing; ";
		else if (it->second != e.second)
			s += key_text(cfg, e.first) + " is \"" +
			    it->second.substr(0, 12) + "\" not \"" +
			    e.second.substr(0, 12) + "\"; ";
		else
			continue;
		if (++n == 4)
			return s;
	}
	for (const auto &e : got)
		if (want.find(e.first) == want.end()) {
			s += key_text(cfg, e.first) + " should not be there; ";
			if (++n == 4)
				break;
		}
	return s;
}

// Recover the rebuilt home, verify, read it; a second recovery must give
// the same and leave the file's bytes alone.
inline void
check_recovered(const Config &cfg, const std::string &home, bool db_reported,
    uint64_t seed, const std::vector<ThreadLog> &logs, Result *res)
{
	DB_ENV *dbenv = nullptr;
	int ret = env_open(&dbenv, home, cfg, DB_RECOVER, &res->errors);
	if (ret != 0) {
		res->failed_recovery = true;
		res->failure = "recovery failed: " +
		    std::string(db_strerror(ret));
		return;
	}
	Model got;
	DB *dbp = nullptr;
	bool have_db = true;
	ret = db_open(dbenv, &dbp, cfg, 0);
	if (ret == ENOENT) {
		have_db = false;
		if (db_reported && cfg.mode != M_WRITE_NOSYNC)
			res->failure = "the database's creation was lost";
	} else if (ret != 0) {
		res->failed_recovery = true;
		res->failure = "open after recovery failed: " +
		    std::string(db_strerror(ret));
	} else {
		if (!read_all(dbp, &got)) {
			res->failed_recovery = true;
			res->failure = "walk after recovery failed";
		}
		(void)dbp->close(dbp, 0);
		DB *v = nullptr;
		if (db_create(&v, dbenv, 0) == 0 && (ret = v->verify(v,
		    DB_NAME, nullptr, nullptr, 0)) != 0) {
			res->verify_failed = true;
			if (res->failure.empty())
				res->failure = "verify failed: " +
				    std::string(db_strerror(ret));
		}
	}
	(void)dbenv->close(dbenv, 0);
	if (!res->failure.empty())
		return;

	// Each thread's keys must hold what its first j transactions left,
	// for some j no later than the one it had in commit; j before its
	// last reported commit loses the reported commits after j.
	std::vector<Model> mine(logs.size());
	for (const auto &e : got) {
		int t = thread_of(cfg, e.first);
		if (t < 0 || t >= (int)logs.size()) {
			res->wrong_data = true;
			res->failure = "a key no transaction wrote";
			return;
		}
		mine[t].insert(e);
	}
	for (size_t t = 0; t < logs.size(); ++t) {
		Model m, at_reported;
		int best = mine[t].empty() ? 0 : -1;
		std::vector<uint32_t> committed;
		for (uint32_t txn = 1; txn <= logs[t].attempted; ++txn) {
			bool aborts;
			std::vector<Op> ops = txn_ops(cfg, seed, (int)t, txn,
			    &aborts);
			if (aborts)
				continue;
			for (const Op &op : ops)
				if (op.del)
					m.erase(op.key);
				else
					m[op.key] = op.value;
			committed.push_back(txn);
			if (m == mine[t])
				best = (int)txn;
			if (txn <= logs[t].reported)
				at_reported = m;
		}
		if (best < 0) {
			res->wrong_data = true;
			res->failure = "thread " + std::to_string(t) +
			    ": its records match no prefix of its commits (" +
			    std::to_string(logs[t].reported) + " reported, " +
			    std::to_string(logs[t].attempted) +
			    " reached commit); against the reported ones: " +
			    diff(cfg, at_reported, mine[t]);
			return;
		}
		for (uint32_t txn : committed)
			if (txn > (uint32_t)best && txn <= logs[t].reported)
				++res->lost;
	}
	if (res->lost != 0 && cfg.mode != M_WRITE_NOSYNC) {
		res->failure = std::to_string(res->lost) +
		    " reported commits lost";
		return;
	}

	if (!have_db)
		return;
	std::string bytes = file_bytes(home + "/" + DB_NAME);
	std::string errors2;
	dbenv = nullptr;
	if (env_open(&dbenv, home, cfg, DB_RECOVER, &errors2) != 0) {
		res->failed_recovery = true;
		res->failure = "second recovery failed: " + errors2;
		return;
	}
	Model again;
	dbp = nullptr;
	if (db_open(dbenv, &dbp, cfg, 0) != 0 || !read_all(dbp, &again) ||
	    again != got)
		res->second_changed = true;
	if (dbp != nullptr)
		(void)dbp->close(dbp, 0);
	(void)dbenv->close(dbenv, 0);
	if (!res->second_changed &&
	    file_bytes(home + "/" + DB_NAME) != bytes)
		res->second_changed = true;
	if (res->second_changed)
		res->failure = "a second recovery changed the database";
}

// One round of cfg with seed.  The harness's own failures (an
// environment that does not open before the cut) are failures too.
inline Result
run_round(const Config &cfg, uint64_t seed)
{
	Result res;
	res.seed = seed;
	std::mt19937_64 rng(seed);
	Scratch work, rebuilt;
	if (work.path.empty() || rebuilt.path.empty()) {
		res.failure = "no scratch directory";
		return res;
	}
	std::string home = work.path + "/home";
	std::filesystem::create_directory(home);

	// The cut: after a number of commits (0: during the set-up) and a
	// number of file events beyond.
	uint32_t total = cfg.txns * (uint32_t)cfg.threads;
	uint32_t cut_commits = (uint32_t)(rng() % 8 == 0 ? 0 :
	    1 + rng() % (total * 3 / 4 + 1));
	uint64_t cut_events = 1 + rng() % 400;
	res.contents = (int)(rng() % C_KINDS);
	if (res.contents == C_TORN && !cfg.torn)
		res.contents = C_SUBSET;
	res.names = (int)(rng() % N_KINDS);

	Disk disk(home);
	disk.start();
	if (cut_commits == 0)
		disk.cut_after(cut_events);
	std::string errors;
	DB_ENV *dbenv = nullptr;
	DB *dbp = nullptr;
	bool db_reported = false;
	std::vector<ThreadLog> logs((size_t)cfg.threads);
	if (env_open(&dbenv, home, cfg, 0, &errors) == 0) {
		if (db_open(dbenv, &dbp, cfg, DB_CREATE) == 0)
			db_reported = !disk.is_cut();
		else
			dbp = nullptr;
	}
	if (dbenv == nullptr || dbp == nullptr) {
		if (!disk.is_cut())
			res.failure = "set-up failed: " + errors;
	} else {
		std::atomic<uint32_t> commits{0};
		auto worker = [&](int t) {
			ThreadLog &lg = logs[(size_t)t];
			for (uint32_t txn = 1; txn <= cfg.txns &&
			    !disk.is_cut(); ++txn) {
				bool aborts;
				std::vector<Op> ops = txn_ops(cfg, seed, t,
				    txn, &aborts);
				int ret = 0;
				for (int attempt = 0; attempt < 50;
				    ++attempt) {
					DB_TXN *tx = nullptr;
					if ((ret = dbenv->txn_begin(dbenv,
					    nullptr, &tx, 0)) != 0)
						break;
					for (const Op &op : ops) {
						DBT k = dbt_of(op.key);
						DBT d = dbt_of(op.value);
						ret = op.del ? dbp->del(dbp, tx,
						    &k, 0) : dbp->put(dbp, tx,
						    &k, &d, 0);
						if (ret == DB_NOTFOUND ||
						    ret == DB_KEYEMPTY)
							ret = 0;
						if (ret != 0)
							break;
					}
					if (ret != 0 || aborts) {
						(void)tx->abort(tx);
						if (ret == DB_LOCK_DEADLOCK ||
						    ret ==
						    DB_LOCK_NOTGRANTED)
							continue;
						break;
					}
					lg.attempted = txn;
					ret = tx->commit(tx, 0);
					if (ret == 0 && !disk.is_cut()) {
						lg.reported = txn;
						++lg.commits;
						if (++commits == cut_commits)
							disk.cut_after(
							    cut_events);
					}
					break;
				}
				if (ret != 0 && !disk.is_cut()) {
					lg.error = "transaction " +
					    std::to_string(txn) + ": " +
					    db_strerror(ret);
					return;
				}
				if (t == 0 && txn % 16 == 0)
					(void)dbenv->txn_checkpoint(dbenv, 0,
					    0, 0);
			}
		};
		std::vector<std::thread> ts;
		for (int t = 0; t < cfg.threads; ++t)
			ts.emplace_back(worker, t);
		for (auto &th : ts)
			th.join();
		for (const ThreadLog &lg : logs) {
			res.commits += lg.commits;
			if (!lg.error.empty() && res.failure.empty())
				res.failure = "workload: " + lg.error +
				    "\n" + errors;
		}
	}
	disk.cut();
	if (dbp != nullptr)
		(void)dbp->close(dbp, 0);
	if (dbenv != nullptr)
		(void)dbenv->close(dbenv, 0);
	disk.stop();
	if (!res.failure.empty())
		return res;

	std::string rhome = rebuilt.path;
	Rebuilt r = disk.rebuild(rhome, rng, res.contents, res.names);
	// Each torn page's bytes, to tell after recovery whether a file
	// still holds them.
	std::vector<std::string> torn_bytes;
	for (const auto &t : r.torn)
		torn_bytes.push_back(file_bytes(rhome + "/" + t.first).substr(
		    t.second, cfg.pagesize));
	// KV_POWERCUT_KEEP=<dir>: a failing round leaves there the rebuilt
	// home as recovery found it, and beside it every file with all of
	// its writes, to compare sector by sector.
	const char *keep = getenv("KV_POWERCUT_KEEP");
	std::string before;
	if (keep != nullptr) {
		before = rhome + ".before";
		std::filesystem::copy(rhome, before);
	}
	check_recovered(cfg, rhome, db_reported, seed, logs, &res);
	// A torn page counts where recovery kept it: a file that recovery
	// removed (the temporary file of a create it undid) took its torn
	// pages with it, unless another file holds them where they were.
	for (size_t i = 0; i < r.torn.size(); ++i) {
		const auto &t = r.torn[i];
		bool kept = std::filesystem::exists(rhome + "/" + t.first);
		std::error_code ec;
		for (const auto &e : std::filesystem::directory_iterator(rhome,
		    ec)) {
			if (kept)
				break;
			std::string b = file_bytes(e.path().string());
			kept = b.size() >= t.second + cfg.pagesize &&
			    b.compare(t.second, cfg.pagesize,
			    torn_bytes[i]) == 0;
		}
		if (!kept)
			continue;
		++res.torn;
		res.torn_pages += (res.torn_pages.empty() ? "" : ", ") +
		    t.first + " page " + std::to_string(t.second /
		    cfg.pagesize);
	}
	if (res.torn != 0 && cfg.checksum &&
	    (res.failed_recovery || res.verify_failed) &&
	    names_damage(res.errors))
		res.torn_detected = true;
	// With checksums a torn page is damage that recovery or verify
	// must name; a round that went on without a word used it.
	if (res.torn != 0 && cfg.checksum && res.failure.empty()) {
		res.torn_undetected = true;
		res.failure = "torn pages went unreported: " + res.torn_pages;
	}
	if (keep != nullptr) {
		std::error_code ec;
		if (!res.failure.empty()) {
			std::string to = std::string(keep) + "/seed" +
			    std::to_string(seed);
			std::filesystem::create_directories(to, ec);
			std::filesystem::copy(before, to + "/rebuilt", ec);
			std::mt19937_64 rng2(seed);
			std::filesystem::create_directories(to + "/all", ec);
			(void)disk.rebuild(to + "/all", rng2, C_ALL, N_ALL);
		}
		std::filesystem::remove_all(before, ec);
	}
	return res;
}

// The line that names a round: enough to replay it.
inline std::string
describe(const Config &cfg, const Result &r)
{
	char b[256];
	snprintf(b, sizeof(b), "%s %s threads=%d pagesize=%u%s%s seed=%llu "
	    "contents=%s names=%s commits=%u torn=%zu",
	    method_name(cfg.method), mode_name(cfg.mode), cfg.threads,
	    cfg.pagesize, cfg.checksum ? " checksum" : "",
	    cfg.torn ? " torn" : "", (unsigned long long)r.seed,
	    contents_name(r.contents), names_name(r.names), r.commits,
	    r.torn);
	return r.torn_pages.empty() ? std::string(b) : std::string(b) +
	    " (" + r.torn_pages + ")";
}

} // namespace powercut

#endif // TESTS_STORAGE_SUPPORT_POWERCUT_H
