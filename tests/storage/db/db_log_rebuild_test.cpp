// Four threads commit transactions of hash puts and deletes and recno
// appends on 512-byte pages, with deadlocks among them; then the files
// are removed and rebuilt from the log alone by catastrophic recovery:
// every committed change is there and nothing of an aborted transaction,
// so no write that returned 0 left a page changed without its record.
#include "db_test_util.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace {

using Model = std::map<std::string, std::string>;

// A null member means nothing is there to close: close_all skips it, and resets all three so that
// the same object can be opened again.
struct Handles {
	DB_ENV *dbenv = nullptr;
	DB *hash = nullptr;
	DB *recno = nullptr;
};

// Returns the first error and leaves in *h whatever was created by then. The environment is opened
// before the databases, so recovery asked for in env_flags has finished when they are opened.
int
open_all(const std::string &home, uint32_t env_flags, uint32_t db_flags,
    Handles *h)
{
	int ret;
	if ((ret = db_env_create(&h->dbenv, 0)) != 0)
		return ret;
	(void)h->dbenv->set_cachesize(h->dbenv, 0, 128 * 1024, 1);
	(void)h->dbenv->set_lg_max(h->dbenv, 256 * 1024);
	(void)h->dbenv->set_flags(h->dbenv, DB_TXN_WRITE_NOSYNC, 1);
	(void)h->dbenv->set_lk_detect(h->dbenv, DB_LOCK_DEFAULT);
	if ((ret = h->dbenv->open(h->dbenv, home.c_str(),
	    dbtest::OPEN_FLAGS | DB_THREAD | env_flags, 0)) != 0)
		return ret;
	for (DB **dbpp : { &h->hash, &h->recno }) {
		if ((ret = db_create(dbpp, h->dbenv, 0)) != 0)
			return ret;
		(void)(*dbpp)->set_pagesize(*dbpp, 512);
		if ((ret = (*dbpp)->open(*dbpp, nullptr,
		    dbpp == &h->hash ? "h.db" : "r.db", nullptr,
		    dbpp == &h->hash ? DB_HASH : DB_RECNO,
		    db_flags | DB_AUTO_COMMIT | DB_THREAD, 0600)) != 0)
			return ret;
	}
	return 0;
}

// Databases go first because they live in the environment, which must be closed last.
void
close_all(Handles *h)
{
	for (DB *dbp : { h->hash, h->recno }) {
		if (dbp != nullptr) {
			EXPECT_EQ(dbp->close(dbp, 0), 0);
		}
	}
	if (h->dbenv != nullptr) {
		EXPECT_EQ(h->dbenv->close(h->dbenv, 0), 0);
	}
	*h = Handles();
}

// A DB_THREAD handle needs a memory flag on returned items; with DB_DBT_REALLOC one buffer per DBT
// is resized from record to record and freed once at the end. Recno keys stay raw db_recno_t
// bytes, the form the worker stores.
Model
read_all(DB *dbp)
{
	Model m;
	DBC *c = nullptr;
	EXPECT_EQ(dbp->cursor(dbp, nullptr, &c, 0), 0);
	DBT k, d;
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	k.flags = d.flags = DB_DBT_REALLOC;
	int ret;
	while ((ret = c->get(c, &k, &d, DB_NEXT)) == 0)
		m[std::string((const char *)k.data, k.size)] =
		    std::string((const char *)d.data, d.size);
	// Any other code means the scan broke off early and the map is incomplete.
	EXPECT_EQ(ret, DB_NOTFOUND);
	EXPECT_EQ(c->close(c), 0);
	free(k.data);
	free(d.data);
	return m;
}

TEST(LogRebuild, ThreadsOfHashAndRecnoWritesAreAllInTheLog)
{
	dbtest::TempDir home;
	Handles h;
	ASSERT_EQ(open_all(home.path(), 0, DB_CREATE, &h), 0);
	std::mutex mu;
	Model hash_model, recno_model;
	int commits = 0, deadlocks = 0;
	auto worker = [&](int id) {
		unsigned seed = 31u * (unsigned)id + 7;
		for (int n = 0; n < 300; n++) {
			DB_TXN *t = nullptr;
			ASSERT_EQ(h.dbenv->txn_begin(h.dbenv, nullptr, &t, 0), 0);
			// Changes of this transaction alone, merged into the shared models after commit and
			// dropped on abort. A later operation on the same key replaces the earlier one.
			Model hm, rm;
			int ret = 0;
			for (int op = 0; op < 4 && ret == 0; op++) {
				seed = seed * 1103515245u + 12345u;
				// All threads draw from the same 200 keys, k0 to k199, so their transactions
				// collide.
				std::string k = "k" + std::to_string((seed >> 8) %
				    200);
				std::string v = std::to_string(id) + ":" +
				    std::to_string(n) + ":";
				// Sizes run from 8 to 187 bytes. The longest prefix, such as "3:299:", has 6, so
				// it is never cut, and no value is empty, which leaves "" free to mark a delete in
				// hm.
				v.resize(8 + (seed >> 4) % 180, 'a' + id);
				DBT key, data;
				memset(&key, 0, sizeof(key));
				memset(&data, 0, sizeof(data));
				data.data = (void *)v.data();
				data.size = (uint32_t)v.size();
				db_recno_t r = 0;
				switch ((seed >> 24) % 4) {
				case 0:
					// DB_APPEND picks the record number and returns it through key into r.
					key.data = &r;
					key.ulen = sizeof(r);
					key.flags = DB_DBT_USERMEM;
					ret = h.recno->put(h.recno, t, &key,
					    &data, DB_APPEND);
					if (ret == 0)
						rm[std::string((char *)&r,
						    sizeof(r))] = v;
					break;
				case 1:
					key.data = (void *)k.data();
					key.size = (uint32_t)k.size();
					ret = h.hash->del(h.hash, t, &key, 0);
					// Deleting an absent key changes nothing, so the transaction goes on.
					if (ret == DB_NOTFOUND)
						ret = 0;
					if (ret == 0)
						hm[k] = "";
					break;
				default:
					key.data = (void *)k.data();
					key.size = (uint32_t)k.size();
					ret = h.hash->put(h.hash, t, &key, &data,
					    0);
					if (ret == 0)
						hm[k] = v;
					break;
				}
			}
			if (ret != 0) {
				ASSERT_EQ(ret, DB_LOCK_DEADLOCK);
				ASSERT_EQ(t->abort(t), 0);
				std::lock_guard<std::mutex> g(mu);
				++deadlocks;
				continue;
			}
			// The models take the commits in their order.
			std::lock_guard<std::mutex> g(mu);
			// Commit releases the transaction's locks. Were it done before taking mu, another
			// thread could change the same key, commit and update the model first, and this older
			// value would then overwrite the newer one.
			ASSERT_EQ(t->commit(t, 0), 0);
			++commits;
			for (auto &e : hm)
				if (e.second.empty())
					hash_model.erase(e.first);
				else
					hash_model[e.first] = e.second;
			for (auto &e : rm)
				recno_model[e.first] = e.second;
		}
	};
	std::vector<std::thread> ts;
	for (int i = 0; i < 4; i++)
		ts.emplace_back(worker, i);
	for (auto &t : ts)
		t.join();
	EXPECT_GT(commits, 100);
	// Matching the live databases first shows the models are right before the rebuild is judged by
	// them.
	EXPECT_TRUE(read_all(h.hash) == hash_model);
	EXPECT_TRUE(read_all(h.recno) == recno_model);
	close_all(&h);

	// The log files match none of these names and stay as the only source for recovery.
	for (auto &p : std::filesystem::directory_iterator(home.path())) {
		std::string n = p.path().filename().string();
		if (n == "h.db" || n == "r.db" || n.rfind("__db.", 0) == 0)
			std::filesystem::remove(p.path());
	}
	// Without DB_CREATE the databases open only if recovery has recreated their files.
	ASSERT_EQ(open_all(home.path(), DB_RECOVER_FATAL, 0, &h), 0);
	Model hash_got = read_all(h.hash), recno_got = read_all(h.recno);
	EXPECT_EQ(hash_got.size(), hash_model.size());
	EXPECT_TRUE(hash_got == hash_model) << "hash rebuilt from the log";
	EXPECT_EQ(recno_got.size(), recno_model.size());
	EXPECT_TRUE(recno_got == recno_model) << "recno rebuilt from the log";
	close_all(&h);
	fprintf(stderr, "commits %d, deadlocks %d\n", commits, deadlocks);
}

} // namespace
