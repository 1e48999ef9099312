// Bulk buffers: what fits in a buffer, what the iterators read back of
// what the builders wrote (and of what the C layer's bulk gets fill), and
// how a failed append or reserve leaves the builder.
#include "cxx_support.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using cxxtest::Home;

// A user-memory buffer of n bytes.
struct Buffer {
	std::vector<uint32_t> words;	// aligned for the index words
	Dbt dbt;
	explicit Buffer(size_t n) : words(n / 4, 0xdeadbeef)
	{
		dbt.set_data(words.data());
		dbt.set_ulen((uint32_t)n);
		dbt.set_flags(DB_DBT_USERMEM);
	}
	uint8_t *bytes() { return reinterpret_cast<uint8_t *>(words.data()); }
};

TEST(Bulk, WhatFitsIn64Bytes)
{
	std::string big(64, 'x');
	struct Row {
		const char *form;
		size_t len;	// total item bytes of the first entry
		bool fits;
	} rows[] = {
		{"data", 52, true}, {"data", 53, false},
		{"keydata", 44, true}, {"keydata", 45, false},
		{"recno", 48, true}, {"recno", 49, false},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(testing::Message() << r.form << " " << r.len);
		Buffer b(64);
		std::string form = r.form;
		bool ok;
		if (form == "data") {
			DbMultipleDataBuilder db(b.dbt);
			ok = db.append(&big[0], r.len);
		} else if (form == "keydata") {
			DbMultipleKeyDataBuilder kb(b.dbt);
			ok = kb.append(&big[0], 4, &big[0], r.len - 4);
		} else {
			DbMultipleRecnoDataBuilder rb(b.dbt);
			ok = rb.append(1, &big[0], r.len);
		}
		EXPECT_EQ(ok, r.fits);
		EXPECT_TRUE(b.dbt.get_flags() & DB_DBT_BULK);
		EXPECT_TRUE(b.dbt.get_flags() & DB_DBT_USERMEM);
	}
}

TEST(Bulk, DataItemsReadBackInOrder)
{
	Buffer b(256);
	DbMultipleDataBuilder builder(b.dbt);
	std::vector<std::string> items = {"", "alpha", "", "be", "gamma"};
	for (std::string &s : items)
		ASSERT_TRUE(builder.append(&s[0], s.size()));
	void *dest;
	ASSERT_TRUE(builder.reserve(dest, 3));
	memcpy(dest, "xyz", 3);
	items.push_back("xyz");

	DbMultipleDataIterator it(b.dbt);
	Dbt item;
	size_t off = 0;
	for (size_t i = 0; i < items.size(); i++) {
		ASSERT_TRUE(it.next(item)) << i;
		EXPECT_EQ(std::string((char *)item.get_data(), item.get_size()),
		    items[i]);
		// An empty item at offset 0 has no data; later ones point into
		// the buffer, each right behind the one before.
		if (i == 0)
			EXPECT_EQ(item.get_data(), nullptr);
		else
			EXPECT_EQ(item.get_data(), b.bytes() + off);
		off += items[i].size();
	}
	EXPECT_FALSE(it.next(item));
	EXPECT_EQ(item.get_data(), nullptr);
	EXPECT_EQ(item.get_size(), 0u);
}

TEST(Bulk, KeyDataAndRecnoReadBack)
{
	Buffer b(128);
	DbMultipleKeyDataBuilder kd(b.dbt);
	ASSERT_TRUE(kd.append((void *)"k1", 2, (void *)"data1", 5));
	ASSERT_TRUE(kd.append((void *)"", 0, (void *)"", 0));
	void *kdest, *ddest;
	ASSERT_TRUE(kd.reserve(kdest, 3, ddest, 2));
	memcpy(kdest, "key", 3);
	memcpy(ddest, "dd", 2);
	DbMultipleKeyDataIterator kit(b.dbt);
	Dbt key, data;
	std::vector<std::pair<std::string, std::string>> got;
	while (kit.next(key, data)) {
		got.emplace_back(std::string((char *)key.get_data(),
		    key.get_size()), std::string((char *)data.get_data(),
		    data.get_size()));
		EXPECT_NE(key.get_data(), nullptr);
	}
	EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
	    {"k1", "data1"}, {"", ""}, {"key", "dd"}}));

	Buffer r(128);
	DbMultipleRecnoDataBuilder rb(r.dbt);
	ASSERT_TRUE(rb.append(7, (void *)"seven", 5));
	ASSERT_TRUE(rb.reserve(9, ddest, 4));
	memcpy(ddest, "nine", 4);
	DbMultipleRecnoDataIterator rit(r.dbt);
	db_recno_t recno;
	ASSERT_TRUE(rit.next(recno, data));
	EXPECT_EQ(recno, 7u);
	EXPECT_EQ(std::string((char *)data.get_data(), 5), "seven");
	ASSERT_TRUE(rit.next(recno, data));
	EXPECT_EQ(recno, 9u);
	EXPECT_EQ(std::string((char *)data.get_data(), 4), "nine");
	EXPECT_FALSE(rit.next(recno, data));
	EXPECT_EQ(recno, 0u);
}

// A failed append spends the builder but keeps the buffer well formed; a
// failed reserve leaves it usable for a smaller item.
TEST(Bulk, FailedAppendAndReserve)
{
	Buffer b(64);
	DbMultipleDataBuilder builder(b.dbt);
	std::string s(40, 's');
	ASSERT_TRUE(builder.append(&s[0], 20));
	void *dest = &s;
	EXPECT_FALSE(builder.reserve(dest, 30));
	EXPECT_EQ(dest, nullptr);
	ASSERT_TRUE(builder.reserve(dest, 10));
	EXPECT_EQ(dest, b.bytes() + 20);
	EXPECT_FALSE(builder.append(&s[0], 30));
	EXPECT_FALSE(builder.append(&s[0], 1));	// spent

	DbMultipleDataIterator it(b.dbt);
	Dbt item;
	ASSERT_TRUE(it.next(item));
	EXPECT_EQ(item.get_size(), 20u);
	ASSERT_TRUE(it.next(item));
	EXPECT_EQ(item.get_size(), 10u);
	EXPECT_FALSE(it.next(item));
}

// The C layer's bulk retrieval fills the buffer the iterators read, and a
// bulk put takes a buffer a builder wrote.
TEST(Bulk, ThroughTheDatabase)
{
	Home h(DB_CREATE | DB_INIT_MPOOL);
	Db db(&h.env, 0);
	ASSERT_EQ(db.open(nullptr, "bulk.db", nullptr, DB_BTREE, DB_CREATE, 0),
	    0);
	Buffer in(4096);
	DbMultipleKeyDataBuilder builder(in.dbt);
	std::vector<std::string> keys;
	for (int i = 0; i < 50; i++) {
		char k[8];
		snprintf(k, sizeof(k), "k%03d", i);
		keys.push_back(k);
		ASSERT_TRUE(builder.append(k, 4, k, 4));
	}
	Dbt unused;
	ASSERT_EQ(db.put(nullptr, &in.dbt, &unused, DB_MULTIPLE_KEY), 0);

	Dbc *dbc;
	ASSERT_EQ(db.cursor(nullptr, &dbc, 0), 0);
	Buffer out(8192);
	Dbt key;
	std::vector<std::string> seen;
	while (dbc->get(&key, &out.dbt, DB_NEXT | DB_MULTIPLE_KEY) == 0) {
		DbMultipleKeyDataIterator it(out.dbt);
		Dbt k, d;
		while (it.next(k, d)) {
			seen.emplace_back((char *)k.get_data(), k.get_size());
			EXPECT_EQ(seen.back(), std::string((char *)d.get_data(),
			    d.get_size()));
		}
	}
	EXPECT_EQ(seen, keys);
	EXPECT_EQ(dbc->close(), 0);
}

TEST(Values, DbtCopiesThePointerNotTheBytes)
{
	char bytes[] = "abc";
	Dbt a(bytes, 3);
	a.set_ulen(8);
	a.set_flags(DB_DBT_USERMEM);
	Dbt b(a), c;
	c = a;
	c = c;
	for (const Dbt *d : {&b, &c}) {
		EXPECT_EQ(d->get_data(), bytes);
		EXPECT_EQ(d->get_size(), 3u);
		EXPECT_EQ(d->get_ulen(), 8u);
		EXPECT_EQ(d->get_flags(), (uint32_t)DB_DBT_USERMEM);
	}
	static_assert(sizeof(Dbt) == sizeof(DBT), "Dbt is a DBT");
	static_assert(sizeof(DbLsn) == sizeof(DB_LSN), "DbLsn is a DB_LSN");
	static_assert(sizeof(DbPreplist) == sizeof(DB_PREPLIST),
	    "DbPreplist has the C entry's shape");
	EXPECT_EQ((void *)a.get_DBT(), (void *)&a);
	EXPECT_EQ(Dbt::get_Dbt(a.get_DBT()), &a);
}

} // namespace
