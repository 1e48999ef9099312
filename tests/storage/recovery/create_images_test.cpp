// A database file whose first pages did not reach the disk as they were
// written at its create (zeroed, cut off), while the log holds the
// create's page images and the work done in the file: recovery puts the
// logged images back under the final name, redoes the work on them, and
// the file opens and verifies with all its records.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kdb_int.h"
#include "rec_test_util.h"
#include "../support/scratch_env.h"

using namespace rectest;

namespace {

const uint32_t PAGE = 4096;
const int NREC = 300;

std::string
value_of(int i)
{
	return std::string(60, (char)('a' + i % 26)) + kvtest::key_of(i);
}

// In a child that dies without closing anything: create "c.db" of type
// in a transaction, put NREC records in their own transactions, and
// write the cache's pages to the file as a checkpoint-free run leaves
// them.
void
build_and_die(const std::string &home, DBTYPE type)
{
	pid_t pid = spawn([home, type] {
		DB_ENV *dbenv = nullptr;
		DB *dbp = nullptr;
		if (db_env_create(&dbenv, 0) != 0 ||
		    dbenv->open(dbenv, home.c_str(), TXN_OPEN, 0) != 0)
			_exit(2);
		if (db_create(&dbp, dbenv, 0) != 0 ||
		    dbp->set_pagesize(dbp, PAGE) != 0 ||
		    (type == DB_QUEUE && dbp->set_re_len(dbp, 100) != 0) ||
		    dbp->open(dbp, nullptr, "c.db", nullptr, type,
		    DB_CREATE | DB_AUTO_COMMIT, 0644) != 0)
			_exit(3);
		for (int i = 0; i < NREC; ++i) {
			db_recno_t rn = (db_recno_t)(i + 1);
			std::string k = kvtest::key_of(i), v = value_of(i);
			DBT key = type == DB_QUEUE || type == DB_RECNO ?
			    kvtest::dbt_of(&rn, sizeof(rn)) : kvtest::dbt_of(k);
			DBT data = kvtest::dbt_of(v);
			if (dbp->put(dbp, nullptr, &key, &data,
			    DB_AUTO_COMMIT) != 0)
				_exit(4);
		}
		if (dbenv->log_flush(dbenv, nullptr) != 0 ||
		    dbenv->memp_sync(dbenv, nullptr) != 0)
			_exit(5);
		_exit(0);
	});
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// What the disk lost of the file's first pages.
// OlderSecond: the second page's bytes kept, its LSN older than any record's.
enum class Loss { ZeroMeta, ZeroSecond, ZeroBoth, CutAfterMeta, CutToEmpty,
    OlderSecond };

void
damage(const std::string &path, Loss loss)
{
	int fd = ::open(path.c_str(), O_RDWR);
	ASSERT_GE(fd, 0);
	std::string zeros(PAGE, '\0');
	switch (loss) {
	case Loss::ZeroMeta:
		ASSERT_EQ(pwrite(fd, zeros.data(), PAGE, 0), (ssize_t)PAGE);
		break;
	case Loss::ZeroSecond:
		ASSERT_EQ(pwrite(fd, zeros.data(), PAGE, PAGE), (ssize_t)PAGE);
		break;
	case Loss::ZeroBoth:
		ASSERT_EQ(pwrite(fd, zeros.data(), PAGE, 0), (ssize_t)PAGE);
		ASSERT_EQ(pwrite(fd, zeros.data(), PAGE, PAGE), (ssize_t)PAGE);
		break;
	case Loss::CutAfterMeta:
		ASSERT_EQ(ftruncate(fd, PAGE), 0);
		break;
	case Loss::CutToEmpty:
		ASSERT_EQ(ftruncate(fd, 0), 0);
		break;
	case Loss::OlderSecond:
		ASSERT_EQ(pwrite(fd, zeros.data(), sizeof(DB_LSN), PAGE),
		    (ssize_t)sizeof(DB_LSN));
		break;
	}
	ASSERT_EQ(::close(fd), 0);
}

struct Case {
	const char *name;
	DBTYPE type;
	Loss loss;
};

class CreateImages : public ::testing::TestWithParam<Case> {};

TEST_P(CreateImages, RecoveryPutsTheLoggedImagesBackUnderTheName)
{
	const Case &c = GetParam();
	TempDir home;
	std::string h = home.path();
	build_and_die(h, c.type);
	if (HasFatalFailure())
		return;
	damage(h + "/c.db", c.loss);
	if (HasFatalFailure())
		return;

	RecEnv e(h, DB_RECOVER);
	ASSERT_EQ(e.open_ret, 0) << e.cap.all_errors();
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, "c.db", nullptr, DB_UNKNOWN,
	    DB_AUTO_COMMIT, 0), 0) << e.cap.all_errors();
	for (int i = 0; i < NREC; ++i) {
		db_recno_t rn = (db_recno_t)(i + 1);
		std::string k = kvtest::key_of(i);
		DBT key = c.type == DB_QUEUE || c.type == DB_RECNO ?
		    kvtest::dbt_of(&rn, sizeof(rn)) : kvtest::dbt_of(k);
		DBT data;
		memset(&data, 0, sizeof(data));
		ASSERT_EQ(dbp->get(dbp, nullptr, &key, &data, 0), 0)
		    << "record " << i;
		std::string got((const char *)data.data, data.size);
		if (c.type == DB_QUEUE)
			got.resize(value_of(i).size());
		EXPECT_EQ(got, value_of(i)) << "record " << i;
	}
	ASSERT_EQ(dbp->close(dbp, 0), 0);

	ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	EXPECT_EQ(dbp->verify(dbp, (h + "/c.db").c_str(), nullptr, nullptr,
	    0), 0) << e.cap.all_errors();
	ASSERT_EQ(e.dbenv.close(), 0);

	// A second recovery finds nothing to change.
	RecEnv again(h, DB_RECOVER);
	ASSERT_EQ(again.open_ret, 0) << again.cap.all_errors();
}

INSTANTIATE_TEST_SUITE_P(Recovery, CreateImages, ::testing::Values(
    Case{"BtreeZeroMeta", DB_BTREE, Loss::ZeroMeta},
    Case{"BtreeZeroRoot", DB_BTREE, Loss::ZeroSecond},
    Case{"BtreeZeroBoth", DB_BTREE, Loss::ZeroBoth},
    Case{"BtreeCutAfterMeta", DB_BTREE, Loss::CutAfterMeta},
    Case{"BtreeCutToEmpty", DB_BTREE, Loss::CutToEmpty},
    Case{"BtreeRootOlder", DB_BTREE, Loss::OlderSecond},
    Case{"RecnoZeroRoot", DB_RECNO, Loss::ZeroSecond},
    Case{"HashZeroMeta", DB_HASH, Loss::ZeroMeta},
    Case{"HashZeroBucket", DB_HASH, Loss::ZeroSecond},
    Case{"QueueZeroMeta", DB_QUEUE, Loss::ZeroMeta}),
    [](const ::testing::TestParamInfo<Case> &i) { return i.param.name; });

} // namespace
