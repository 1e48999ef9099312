// A DB->open with DB_CREATE that fails after making its file or
// database leaves nothing of it behind: a system call of the open is made
// to fail at each point in turn, and after every failure the directory
// holds only what it held before and the same open then succeeds.
#include "db_files_util.h"
#include "db/ops/db_ops.h"

#include <dirent.h>

#include <set>

using namespace dbtest;

namespace {

// Open file (and database dname) with DB_CREATE, outside a transaction.
int
create_open(DB_ENV *dbenv, const char *file, const char *dname, DB **dbpp)
{
	DB *dbp = nullptr;
	int ret = db_create(&dbp, dbenv, 0);
	if (ret != 0)
		return ret;
	ret = dbp->open(dbp, nullptr, file, dname, DB_BTREE, DB_CREATE, 0644);
	if (ret != 0) {
		(void)dbp->close(dbp, 0);
		return ret;
	}
	*dbpp = dbp;
	return 0;
}

} // namespace

TEST(RemoveFailedOpen, CreateFailingAtEachCallLeavesNothing)
{
	const struct {
		const char *what;
		uint32_t env_flags;
		const char *dname;
	} envs[] = {
	    {"cache only, file", DB_CREATE | DB_INIT_MPOOL, nullptr},
	    {"cache only, subdatabase", DB_CREATE | DB_INIT_MPOOL, "sub"},
	    {"transactional environment, file", OPEN_FLAGS, nullptr},
	    {"transactional environment, subdatabase", OPEN_FLAGS, "sub"},
	};
	const db_os_fault_t kinds[] = {
	    DB_OS_FAULT_WRITE, DB_OS_FAULT_FSYNC, DB_OS_FAULT_RENAME,
	};
	for (const auto &e : envs) {
		for (db_os_fault_t kind : kinds) {
			for (uint32_t nth = 1; nth < 25; ++nth) {
				SCOPED_TRACE(std::string(e.what) + ", kind " +
				    std::to_string((int)kind) + ", call " +
				    std::to_string(nth));
				TempDir home;
				Captured cap;
				Env dbenv(&cap);
				ASSERT_EQ(dbenv->open(dbenv.get(),
				    home.path().c_str(), e.env_flags, 0), 0);
				std::set<std::string> before =
				    db_files(home.path());
				DB *dbp = nullptr;
				__os_fault_set(kind, nth, 1, EIO);
				int ret = create_open(dbenv.get(), "f.db",
				    e.dname, &dbp);
				__os_fault_clear();
				if (ret == 0) {
					// Past the open's last call of this kind.
					EXPECT_EQ(dbp->close(dbp, 0), 0);
					break;
				}
				// A log that cannot be flushed stops the
				// environment: recovery cleans up, not the open.
				if (cap.has_error("PANIC")) {
					// Its close still tears it down.
					(void)dbenv->set_flags(dbenv.get(),
					    DB_NOPANIC, 1);
					break;
				}
				EXPECT_EQ(db_files(home.path()), before);
				ASSERT_EQ(create_open(dbenv.get(), "f.db",
				    e.dname, &dbp), 0) << cap.all_errors();
				DBT key, data;
				memset(&key, 0, sizeof(key));
				memset(&data, 0, sizeof(data));
				key.data = (void *)"k";
				key.size = 1;
				data = key;
				EXPECT_EQ(dbp->put(dbp, nullptr, &key, &data, 0),
				    0);
				EXPECT_EQ(dbp->close(dbp, 0), 0);
			}
		}
	}
}
