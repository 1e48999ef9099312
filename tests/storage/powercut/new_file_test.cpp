// A database file created and reported open, then a power cut that keeps
// of the later writes none, a prefix, a subset or torn sectors, and only
// the names a directory sync made durable:
// the file must be there after recovery, whole (it opens, verifies and
// takes a put), for every access method.  The file's first pages must
// reach the disk before its name does.
#include "../support/powercut.h"
#include "../support/storage_support.h"

#include <gtest/gtest.h>

namespace {

TEST(PowerCutNewFile, ACreatedFileIsWholeAfterACut)
{
	const DBTYPE types[] = {DB_BTREE, DB_HASH, DB_RECNO, DB_QUEUE};
	for (DBTYPE type : types)
	for (uint32_t pagesize : {512u, 4096u})
	for (int contents : {powercut::C_SYNCED, powercut::C_PREFIX,
	    powercut::C_SUBSET, powercut::C_TORN})
	for (uint64_t seed = 1; seed <= 4; ++seed) {
		{
			SCOPED_TRACE(std::string(powercut::method_name(type)) +
			    " " + std::to_string(pagesize) + " " +
			    powercut::contents_name(contents) + " seed " +
			    std::to_string(seed));
			powercut::Config cfg;
			cfg.method = type;
			cfg.pagesize = pagesize;
			powercut::Scratch work, rebuilt;
			std::string home = work.path + "/home";
			std::filesystem::create_directory(home);

			powercut::Disk disk(home);
			disk.start();
			std::string errors;
			DB_ENV *dbenv = nullptr;
			ASSERT_EQ(powercut::env_open(&dbenv, home, cfg, 0,
			    &errors), 0) << errors;
			DB *dbp = nullptr;
			ASSERT_EQ(powercut::db_open(dbenv, &dbp, cfg,
			    DB_CREATE), 0) << errors;
			disk.cut();
			(void)dbp->close(dbp, 0);
			(void)dbenv->close(dbenv, 0);
			disk.stop();
			std::mt19937_64 rng(seed);
			(void)disk.rebuild(rebuilt.path, rng, contents,
			    powercut::N_DIRSYNC);

			errors.clear();
			dbenv = nullptr;
			ASSERT_EQ(powercut::env_open(&dbenv, rebuilt.path, cfg,
			    DB_RECOVER, &errors), 0) << errors;
			dbp = nullptr;
			ASSERT_EQ(powercut::db_open(dbenv, &dbp, cfg, 0), 0)
			    << errors;
			std::string k = type == DB_BTREE || type == DB_HASH ?
			    std::string("key") : std::string("\1\0\0\0", 4);
			std::string v = "value";
			if (type == DB_QUEUE)
				v.resize(powercut::QUEUE_RE_LEN, '_');
			DBT key = powercut::dbt_of(k), data = powercut::dbt_of(v);
			EXPECT_EQ(dbp->put(dbp, nullptr, &key, &data, 0), 0)
			    << errors;
			EXPECT_EQ(dbp->close(dbp, 0), 0);
			DB *vp = nullptr;
			ASSERT_EQ(db_create(&vp, dbenv, 0), 0);
			EXPECT_EQ(vp->verify(vp, powercut::DB_NAME, nullptr,
			    nullptr, 0), 0) << errors;
			EXPECT_EQ(dbenv->close(dbenv, 0), 0);
		}
	}
}

} // namespace
