// A seeded load of writers that deadlock on one another, shared by the
// storage tests and the long-run program under bench/.  Several threads
// write a hash and a recno database of one environment in transactions
// of a few writes each (new hash keys, overwrites, deletes, recno
// appends and overwrites by number), 512-byte pages, the detector run at
// every conflict, commits written but not synced.  Each thread owns its
// keys and its appended record numbers, so the model of what was
// committed is the union of the threads' own.  The load checks:
//
//   - a write that returned 0 leaves its transaction without a deadlock
//     mark, and no write fails with anything but a deadlock;
//   - at a few moments while transactions are open, the logs and the
//     database files as they stand (what a killed process leaves) are
//     copied; recovery of each copy gives exactly what was committed
//     before it, and so does recovery of its logs alone (every committed
//     change is in the log);
//   - at the end, the databases hold exactly what was committed, and
//     verify is clean.
//
// Header only, with no test framework: include it by its relative path.
#ifndef TESTS_STORAGE_SUPPORT_DEADLOCK_LOAD_H
#define TESTS_STORAGE_SUPPORT_DEADLOCK_LOAD_H

#include "kdb_int.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvload {

struct LoadConfig {
	uint32_t seed = 1;
	int threads = 4;
	double seconds = 2.0;
	int snapshots = 2;	// kill simulations during the run
	uint32_t pagesize = 512;
	// Also writes that commit alone, writes in child transactions,
	// cursor puts and reads that lock what others write.
	bool mixed = false;
};

struct LoadFigures {
	uint64_t commits = 0, aborts = 0, deadlocks = 0, writes = 0;
	uint64_t marked_after_ok = 0;	// returned 0, mark set
	uint64_t bad_errors = 0;	// a write failed with no deadlock
	uint64_t snapshots = 0;
	uint64_t lost = 0;		// committed, missing after recovery
	uint64_t unexpected = 0;	// present, never committed
	uint64_t log_only_lost = 0;	// the same, recovery of the logs alone
	uint64_t log_only_unexpected = 0;
	uint64_t recovery_failures = 0, verify_failures = 0;
	uint64_t final_wrong = 0;	// the live databases at the end
	std::vector<std::string> faults;	// the first few, described

	bool clean() const
	{
		return marked_after_ok == 0 && bad_errors == 0 && lost == 0 &&
		    unexpected == 0 && log_only_lost == 0 &&
		    log_only_unexpected == 0 && recovery_failures == 0 &&
		    verify_failures == 0 && final_wrong == 0;
	}
};

struct Model {
	std::map<std::string, std::string> hash;
	std::map<db_recno_t, std::string> recno;
};

namespace detail {

struct Shared {
	std::mutex mu;		// figures, faults, errors
	LoadFigures fig;
	std::string errors;
	// Writers hold it shared around each call; a snapshot takes it
	// exclusive, so it sees no call half done and every model whole.
	std::shared_mutex calls;
	std::atomic<bool> pause{false};
	std::vector<Model> models;	// committed, per thread

	void fault(const std::string &what)
	{
		std::lock_guard<std::mutex> g(mu);
		if (fig.faults.size() < 8)
			fig.faults.push_back(what + (errors.empty() ? "" :
			    " [" + errors.substr(0, 300) + "]"));
	}
};

inline void
collect(const DB_ENV *dbenv, const char *, const char *msg)
{
	Shared *sh = static_cast<Shared *>(dbenv->app_private);
	if (sh == nullptr)
		return;
	std::lock_guard<std::mutex> g(sh->mu);
	if (sh->errors.size() < 4096) {
		sh->errors += msg;
		sh->errors += "\n";
	}
}

inline int
env_open(DB_ENV **dbenvp, const std::string &home, uint32_t extra,
    Shared *sh)
{
	DB_ENV *dbenv = nullptr;
	int ret = db_env_create(&dbenv, 0);
	if (ret != 0)
		return ret;
	dbenv->app_private = sh;
	dbenv->set_errcall(dbenv, collect);
	(void)dbenv->set_cachesize(dbenv, 0, 160 * 1024, 1);
	(void)dbenv->set_lg_max(dbenv, 1024 * 1024);
	(void)dbenv->set_lk_detect(dbenv, DB_LOCK_DEFAULT);
	(void)dbenv->set_flags(dbenv, DB_TXN_WRITE_NOSYNC, 1);
	if ((ret = dbenv->open(dbenv, home.c_str(), DB_CREATE | DB_INIT_LOCK |
	    DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN | DB_THREAD | extra,
	    0)) == 0)
		*dbenvp = dbenv;
	else
		(void)dbenv->close(dbenv, 0);
	return ret;
}

inline int
db_open(DB_ENV *dbenv, DB **dbpp, const char *name, DBTYPE type,
    uint32_t pagesize, uint32_t flags)
{
	DB *dbp = nullptr;
	int ret = db_create(&dbp, dbenv, 0);
	if (ret != 0)
		return ret;
	if (pagesize != 0)
		(void)dbp->set_pagesize(dbp, pagesize);
	if (type == DB_HASH)
		(void)dbp->set_h_ffactor(dbp, 4);
	if ((ret = dbp->open(dbp, nullptr, name, nullptr, type,
	    flags | DB_AUTO_COMMIT | DB_THREAD, 0600)) == 0)
		*dbpp = dbp;
	else
		(void)dbp->close(dbp, 0);
	return ret;
}

inline DBT
dbt(const void *p, size_t n)
{
	DBT d;
	memset(&d, 0, sizeof(d));
	d.data = const_cast<void *>(p);
	d.size = (uint32_t)n;
	return d;
}

// A DBT that a get in a DB_THREAD handle fills: the caller's memory.
inline DBT
dbt_out(void *buf, size_t cap)
{
	DBT d = dbt(buf, 0);
	d.ulen = (uint32_t)cap;
	d.flags = DB_DBT_USERMEM;
	return d;
}

// Read both databases whole.
inline int
read_model(DB *h, DB *r, Model *m)
{
	DBC *c;
	DBT k, d;
	char kbuf[256], dbuf[4096];
	int ret;

	for (int which = 0; which < 2; ++which) {
		DB *dbp = which == 0 ? h : r;
		if ((ret = dbp->cursor(dbp, nullptr, &c, 0)) != 0)
			return ret;
		k = dbt_out(kbuf, sizeof(kbuf));
		d = dbt_out(dbuf, sizeof(dbuf));
		while ((ret = c->get(c, &k, &d, DB_NEXT)) == 0) {
			std::string v((const char *)d.data, d.size);
			if (which == 0)
				m->hash[std::string((const char *)k.data,
				    k.size)] = v;
			else
				m->recno[*(db_recno_t *)k.data] = v;
		}
		int t_ret = c->close(c);
		if (ret != DB_NOTFOUND)
			return ret;
		if (t_ret != 0)
			return t_ret;
	}
	return 0;
}

// Entries of want missing or different in got, and of got not in want.
template <class M>
inline void
compare(const M &want, const M &got, uint64_t *missing, uint64_t *extra)
{
	for (auto &e : want) {
		auto it = got.find(e.first);
		if (it == got.end() || it->second != e.second)
			++*missing;
	}
	for (auto &e : got)
		if (want.find(e.first) == want.end())
			++*extra;
}

inline Model
merged(const std::vector<Model> &models)
{
	Model all;
	for (auto &m : models) {
		all.hash.insert(m.hash.begin(), m.hash.end());
		all.recno.insert(m.recno.begin(), m.recno.end());
	}
	return all;
}

inline int
verify(DB_ENV *dbenv, const char *name)
{
	DB *v = nullptr;
	int ret = db_create(&v, dbenv, 0);
	return ret != 0 ? ret : v->verify(v, name, nullptr, nullptr, 0);
}

// Recover a copied home and compare it with what was committed; with
// log_only the database files were left out of the copy.
inline void
check_copy(Shared &sh, const std::string &home, const Model &want,
    bool log_only, const char *label)
{
	LoadFigures &fig = sh.fig;
	DB_ENV *dbenv = nullptr;
	DB *h = nullptr, *r = nullptr;
	int ret = env_open(&dbenv, home, log_only ? DB_RECOVER_FATAL :
	    DB_RECOVER, &sh);
	if (ret == 0)
		ret = db_open(dbenv, &h, "h.db", DB_HASH, 0, 0);
	if (ret == 0)
		ret = db_open(dbenv, &r, "r.db", DB_RECNO, 0, 0);
	Model got;
	if (ret == 0)
		ret = read_model(h, r, &got);
	if (ret != 0) {
		++fig.recovery_failures;
		sh.fault(std::string(label) + ": recovery: " +
		    db_strerror(ret));
	} else {
		uint64_t missing = 0, extra = 0;
		compare(want.hash, got.hash, &missing, &extra);
		compare(want.recno, got.recno, &missing, &extra);
		(log_only ? fig.log_only_lost : fig.lost) += missing;
		(log_only ? fig.log_only_unexpected : fig.unexpected) += extra;
		if (missing != 0 || extra != 0)
			sh.fault(std::string(label) + ": " +
			    std::to_string(missing) + " committed entries "
			    "missing or wrong, " + std::to_string(extra) +
			    " never committed");
	}
	if (h != nullptr)
		(void)h->close(h, 0);
	if (r != nullptr)
		(void)r->close(r, 0);
	if (ret == 0) {
		for (const char *n : { "h.db", "r.db" })
			if (verify(dbenv, n) != 0) {
				++fig.verify_failures;
				sh.fault(std::string(label) + ": verify " + n);
			}
	}
	if (dbenv != nullptr)
		(void)dbenv->close(dbenv, 0);
}

struct Writer {
	Shared &sh;
	DB_ENV *dbenv;
	DB *h, *r;
	int id;
	bool mixed;
	std::mt19937 rng;
	std::chrono::steady_clock::time_point end;
	uint32_t next_key = 0;
	char buf[4096];		// what gets return
	char kbuf[256];

	// One call under the snapshot lock; a snapshot waiting for its
	// moment is let in first, for a while.
	template <class F>
	int call(F f)
	{
		for (int i = 0; i < 20 && sh.pause.load(); ++i)
			std::this_thread::sleep_for(
			    std::chrono::microseconds(100));
		std::shared_lock<std::shared_mutex> g(sh.calls);
		return f();
	}

	std::string value(int n)
	{
		uint32_t x = rng();
		size_t len = x % 16 == 0 ? 300 + x % 500 : 8 + x % 120;
		std::string v(len, (char)('a' + n % 26));
		snprintf(&v[0], len, "%d.%u", id, x);
		v[len - 1] = '.';
		return v;
	}

	std::string new_key()
	{
		char kb[80];
		int kl = snprintf(kb, sizeof(kb), "t%d-%08u%s", id, next_key++,
		    rng() % 8 == 0 ? "-a-longer-key-that-fills-more-of-a-"
		    "small-page" : "");
		return std::string(kb, (size_t)kl);
	}

	// A hash put through a cursor: a new key (DB_KEYLAST), or an own
	// key found with a write lock and replaced in place (DB_CURRENT).
	int cursor_put(DB_TXN *t, const std::string &k, const std::string &v,
	    bool current)
	{
		DBC *c;
		int ret = h->cursor(h, t, &c, 0);
		if (ret != 0)
			return ret;
		DBT key = dbt(k.data(), k.size()), data = dbt(v.data(),
		    v.size()), old = dbt_out(buf, sizeof(buf));
		if (current) {
			DBT at = dbt_out(kbuf, sizeof(kbuf));
			at.size = (uint32_t)k.size();
			memcpy(kbuf, k.data(), k.size());
			ret = c->get(c, &at, &old, DB_SET | DB_RMW);
			if (ret == 0)
				ret = c->put(c, &key, &data, DB_CURRENT);
		} else
			ret = c->put(c, &key, &data, DB_KEYLAST);
		int t_ret = c->close(c);
		return ret != 0 ? ret : t_ret;
	}

	// Reads that take locks other writers wait for: an own key with a
	// write lock, or a few records of the recno file from anywhere.
	int read(DB_TXN *t, const Model &m, const char **what)
	{
		DBT key, data = dbt_out(buf, sizeof(buf));
		if (!m.hash.empty() && rng() % 2 == 0) {
			*what = "hash get with a write lock";
			auto it = m.hash.begin();
			std::advance(it, rng() % m.hash.size());
			key = dbt_out(kbuf, sizeof(kbuf));
			key.size = (uint32_t)it->first.size();
			memcpy(kbuf, it->first.data(), key.size);
			return h->get(h, t, &key, &data, DB_RMW);
		}
		*what = "recno cursor walk";
		DBC *c;
		int ret = r->cursor(r, t, &c, 0);
		if (ret != 0)
			return ret;
		db_recno_t rn = 1 + rng() % 2000;
		key = dbt_out(&rn, sizeof(rn));
		key.size = sizeof(rn);
		ret = c->get(c, &key, &data, DB_SET);
		for (int i = 0; i < 4 && ret == 0; ++i)
			ret = c->get(c, &key, &data, DB_NEXT);
		int t_ret = c->close(c);
		if (ret == DB_NOTFOUND || ret == DB_KEYEMPTY)
			ret = 0;
		return ret != 0 ? ret : t_ret;
	}

	// One write (or, in the mixed load, a read) in t, or alone when t
	// is null; what it changes goes to m, in the same call, so that a
	// snapshot finds the model as the databases are.
	int write(DB_TXN *t, Model &m, int n, const char **what)
	{
		uint32_t pick = rng() % 100;
		bool cursor = mixed && t != nullptr && rng() % 4 == 0;
		std::string k, v = value(n);
		db_recno_t rn = 0;
		DBT key, data = dbt(v.data(), v.size());

		if (mixed && t != nullptr && pick % 7 == 0)
			return call([&] { return read(t, m, what); });
		if (pick < 40 || (pick < 65 && m.hash.empty())) {
			*what = cursor ? "hash cursor put of a new key" :
			    "hash put of a new key";
			k = new_key();
			key = dbt(k.data(), k.size());
			return call([&] {
				int ret = cursor ? cursor_put(t, k, v, false) :
				    h->put(h, t, &key, &data, 0);
				if (ret == 0)
					m.hash[k] = v;
				return ret;
			});
		}
		if (pick < 55) {
			*what = cursor ? "hash cursor overwrite" :
			    "hash overwrite";
			auto it = m.hash.begin();
			std::advance(it, rng() % m.hash.size());
			k = it->first;
			key = dbt(k.data(), k.size());
			return call([&] {
				int ret = cursor ? cursor_put(t, k, v, true) :
				    h->put(h, t, &key, &data, 0);
				if (ret == 0)
					m.hash[k] = v;
				return ret;
			});
		}
		if (pick < 65) {
			*what = "hash delete";
			auto it = m.hash.begin();
			std::advance(it, rng() % m.hash.size());
			k = it->first;
			key = dbt(k.data(), k.size());
			return call([&] {
				int ret = h->del(h, t, &key, 0);
				if (ret == 0)
					m.hash.erase(k);
				return ret;
			});
		}
		if (pick < 90 || m.recno.empty()) {
			*what = "recno append";
			key = dbt(&rn, sizeof(rn));
			key.ulen = sizeof(rn);
			key.flags = DB_DBT_USERMEM;
			return call([&] {
				int ret = r->put(r, t, &key, &data, DB_APPEND);
				if (ret == 0)
					m.recno[rn] = v;
				return ret;
			});
		}
		*what = "recno overwrite";
		auto it = m.recno.begin();
		std::advance(it, rng() % m.recno.size());
		rn = it->first;
		key = dbt(&rn, sizeof(rn));
		return call([&] {
			int ret = r->put(r, t, &key, &data, 0);
			if (ret == 0)
				m.recno[rn] = v;
			return ret;
		});
	}

	void note(uint64_t writes, uint64_t deadlocks, uint64_t bad,
	    uint64_t marked, bool committed, bool aborted)
	{
		std::lock_guard<std::mutex> g(sh.mu);
		sh.fig.writes += writes;
		sh.fig.deadlocks += deadlocks;
		sh.fig.bad_errors += bad;
		sh.fig.marked_after_ok += marked;
		sh.fig.commits += committed;
		sh.fig.aborts += aborted;
	}

	// A write that commits on its own: a mark left on its internal
	// transaction fails its commit, and so the write.
	void alone()
	{
		const char *what = "";
		int ret = write(nullptr, sh.models[id], 0, &what);
		bool bad = ret != 0 && ret != DB_LOCK_DEADLOCK;
		if (bad)
			sh.fault(std::string(what) + " alone: " +
			    db_strerror(ret));
		note(1, ret == DB_LOCK_DEADLOCK, bad, 0, ret == 0, ret != 0);
	}

	void run()
	{
		while (std::chrono::steady_clock::now() < end) {
			uint32_t shape = mixed ? rng() % 8 : 0;
			if (shape == 1) {
				alone();
				continue;
			}
			// Shape 2: the writes in a child of the transaction.
			DB_TXN *parent = nullptr, *t = nullptr;
			int ret = call([&] {
				int x = dbenv->txn_begin(dbenv, nullptr,
				    &parent, 0);
				if (x == 0 && shape == 2 && (x =
				    dbenv->txn_begin(dbenv, parent, &t, 0)) != 0)
					(void)parent->abort(parent);
				return x;
			});
			if (ret != 0) {
				sh.fault(std::string("txn_begin: ") +
				    db_strerror(ret));
				return;
			}
			if (shape != 2)
				t = parent;
			Model pending;
			{
				std::shared_lock<std::shared_mutex> g(sh.calls);
				pending = sh.models[id];
			}
			int nwrites = 1 + (int)(rng() % 4);
			uint64_t deadlocks = 0, bad = 0, marked = 0;
			for (int n = 0; n < nwrites && ret == 0; ++n) {
				const char *what = "";
				ret = write(t, pending, n, &what);
				if (ret == 0 &&
				    (t->flags & TXN_DEADLOCK_PENDING)) {
					++marked;
					sh.fault(std::string(what) + " returned "
					    "0 and left its transaction marked");
				} else if (ret == DB_LOCK_DEADLOCK)
					++deadlocks;
				else if (ret != 0) {
					++bad;
					sh.fault(std::string(what) + ": " +
					    db_strerror(ret));
				}
			}
			bool commit = ret == 0 && rng() % 10 != 0;
			const char *how = "commit";
			int c_ret = call([&] {
				int x;
				if (t != parent && commit &&
				    (x = t->commit(t, 0)) != 0) {
					how = "child commit";
					(void)parent->abort(parent);
					return x;
				}
				x = commit ? parent->commit(parent, 0) :
				    parent->abort(parent);
				if (!commit)
					how = "abort";
				if (x == 0 && commit)
					sh.models[id] = pending;
				return x;
			});
			if (c_ret != 0) {
				sh.fault(std::string(how) + ": " +
				    db_strerror(c_ret));
				++bad;
			}
			note((uint64_t)nwrites, deadlocks, bad, marked,
			    commit && c_ret == 0, !commit);
			if (c_ret != 0)
				return;
		}
	}
};

inline void
copy_home(const std::string &from, const std::string &to, bool with_files)
{
	namespace fs = std::filesystem;
	fs::create_directories(to);
	for (auto &p : fs::directory_iterator(from)) {
		std::string n = p.path().filename().string();
		if (n.rfind("log.", 0) == 0 || (with_files &&
		    (n == "h.db" || n == "r.db")))
			fs::copy_file(p.path(), to + "/" + n);
	}
}

} // namespace detail

// Run the load once; the home is a fresh directory under TMPDIR (or
// /tmp), removed at the end.
inline LoadFigures
run_load(const LoadConfig &cfg)
{
	namespace fs = std::filesystem;
	using namespace detail;
	Shared sh;
	std::mt19937 rng(cfg.seed);
	const char *tmp = getenv("TMPDIR");
	std::string tmpl = std::string(tmp != nullptr ? tmp : "/tmp") +
	    "/kvloadXXXXXX";
	if (mkdtemp(&tmpl[0]) == nullptr) {
		sh.fig.faults.push_back("mkdtemp failed");
		++sh.fig.recovery_failures;
		return sh.fig;
	}
	const std::string root = tmpl, home = root + "/home";
	fs::create_directories(home);

	DB_ENV *dbenv = nullptr;
	DB *h = nullptr, *r = nullptr;
	int ret = env_open(&dbenv, home, 0, &sh);
	if (ret == 0)
		ret = db_open(dbenv, &h, "h.db", DB_HASH, cfg.pagesize,
		    DB_CREATE);
	if (ret == 0)
		ret = db_open(dbenv, &r, "r.db", DB_RECNO, cfg.pagesize,
		    DB_CREATE);
	if (ret != 0) {
		sh.fault(std::string("open: ") + db_strerror(ret));
		++sh.fig.recovery_failures;
		fs::remove_all(root);
		return sh.fig;
	}

	sh.models.resize((size_t)cfg.threads);
	auto start = std::chrono::steady_clock::now();
	auto end = start + std::chrono::microseconds(
	    (int64_t)(cfg.seconds * 1e6));
	std::vector<std::thread> threads;
	std::vector<Writer *> writers;
	for (int i = 0; i < cfg.threads; ++i) {
		writers.push_back(new Writer{ sh, dbenv, h, r, i, cfg.mixed,
		    std::mt19937(cfg.seed * 7919u + (uint32_t)i), end, 0, {}, {} });
		threads.emplace_back([w = writers.back()] { w->run(); });
	}

	// The kill simulations: at random moments, with transactions open.
	std::vector<std::pair<std::string, Model>> copies;
	for (int s = 0; s < cfg.snapshots; ++s) {
		auto at = start + std::chrono::microseconds((int64_t)(
		    cfg.seconds * 1e6 * (s + (double)(rng() % 1000) / 1000) /
		    cfg.snapshots));
		std::this_thread::sleep_until(at);
		sh.pause = true;
		std::unique_lock<std::shared_mutex> g(sh.calls, std::defer_lock);
		while (!g.try_lock())
			std::this_thread::yield();
		sh.pause = false;
		std::string to = root + "/copy" + std::to_string(s);
		copy_home(home, to, true);
		copy_home(home, to + "-logs", false);
		copies.emplace_back(to, merged(sh.models));
	}
	for (auto &t : threads)
		t.join();
	for (auto *w : writers)
		delete w;

	Model got, want = merged(sh.models);
	ret = read_model(h, r, &got);
	uint64_t missing = 0, extra = 0;
	if (ret == 0) {
		compare(want.hash, got.hash, &missing, &extra);
		compare(want.recno, got.recno, &missing, &extra);
	}
	if (ret != 0 || missing != 0 || extra != 0) {
		sh.fig.final_wrong += ret != 0 ? 1 : missing + extra;
		sh.fault("at the end: " + std::to_string(missing) +
		    " committed entries missing or wrong, " +
		    std::to_string(extra) + " never committed" +
		    (ret != 0 ? std::string(", ") + db_strerror(ret) : ""));
	}
	(void)h->close(h, 0);
	(void)r->close(r, 0);
	for (const char *n : { "h.db", "r.db" })
		if (verify(dbenv, n) != 0) {
			++sh.fig.verify_failures;
			sh.fault(std::string("at the end: verify ") + n);
		}
	(void)dbenv->close(dbenv, 0);

	for (auto &c : copies) {
		++sh.fig.snapshots;
		check_copy(sh, c.first, c.second, false, "killed copy");
		check_copy(sh, c.first + "-logs", c.second, true,
		    "logs alone");
	}
	fs::remove_all(root);
	return sh.fig;
}

} // namespace kvload

#endif // TESTS_STORAGE_SUPPORT_DEADLOCK_LOAD_H
