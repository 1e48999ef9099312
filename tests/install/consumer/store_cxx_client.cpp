// store_cxx_client.cpp --
//	A C++ application of the storage engine built against the installed
//	tree through its CMake package: in the environment home given as its
//	argument it opens a transactional environment, stores three records in
//	a B-tree in one transaction, reads them back with a cursor, takes two
//	values of a sequence, and prints the exception a missing database
//	raises.  Any other exception prints its text and the exit status is 1.

#include <cstdio>
#include <cstring>
#include <string>

#include "kestrel48d_cxx.h"

namespace {

Dbt text_dbt(const char *s)
{
	return Dbt(const_cast<char *>(s), static_cast<uint32_t>(std::strlen(s)));
}

std::string dbt_text(const Dbt &d)
{
	return std::string(static_cast<const char *>(d.get_data()), d.get_size());
}

int run(const char *home)
{
	DbEnv env(0);
	env.open(home, DB_CREATE | DB_INIT_MPOOL | DB_INIT_LOCK | DB_INIT_LOG |
	    DB_INIT_TXN | DB_RECOVER, 0600);

	Db db(&env, 0);
	db.open(nullptr, "records.db", nullptr, DB_BTREE,
	    DB_CREATE | DB_AUTO_COMMIT, 0600);

	static const char *const pairs[][2] = {
	    {"carrot", "orange"}, {"apple", "red"}, {"beet", "purple"}};
	DbTxn *txn = nullptr;
	env.txn_begin(nullptr, &txn, 0);
	for (const auto &p : pairs) {
		Dbt key = text_dbt(p[0]), data = text_dbt(p[1]);
		db.put(txn, &key, &data, 0);
	}
	txn->commit(0);

	Dbc *cursor = nullptr;
	db.cursor(nullptr, &cursor, 0);
	Dbt key, data;
	while (cursor->get(&key, &data, DB_NEXT) == 0)
		std::printf("%s=%s\n", dbt_text(key).c_str(),
		    dbt_text(data).c_str());
	cursor->close();

	DbSequence seq(&db, 0);
	Dbt seq_key = text_dbt("counter");
	seq.initial_value(10);
	seq.open(nullptr, &seq_key, DB_CREATE | DB_AUTO_COMMIT);
	int64_t first = 0, second = 0;
	seq.get(nullptr, 1, &first, 0);
	seq.get(nullptr, 1, &second, 0);
	std::printf("sequence: %lld %lld\n", static_cast<long long>(first),
	    static_cast<long long>(second));
	seq.close(0);

	// Opening a database that is not there raises the class's exception.
	Db missing(&env, 0);
	try {
		missing.open(nullptr, "missing.db", nullptr, DB_BTREE, 0, 0);
		std::printf("missing: opened\n");
	} catch (const DbException &e) {
		std::printf("missing: %d\n", e.get_errno());
	}
	missing.close(0);

	db.close(0);
	env.close(0);
	return 0;
}

}  // namespace

int main(int argc, char *argv[])
{
	if (argc != 2) {
		std::fprintf(stderr, "usage: store_cxx_client <home>\n");
		return 2;
	}
	try {
		return run(argv[1]);
	} catch (const DbException &e) {
		std::fprintf(stderr, "%s\n", e.what());
		return 1;
	}
}
