// Keys and values of the B-tree's many-thread model tests: thread w's
// i-th key sorts between its neighbours' so that every leaf is shared,
// and a value's length and text change with each generation written.
#ifndef TESTS_STORAGE_BTREE_INTERLEAVED_KEYS_H
#define TESTS_STORAGE_BTREE_INTERLEAVED_KEYS_H

#include <stdio.h>

#include <string>

namespace btreetest {

inline std::string
key_of(int i, int w)
{
	char k[24];
	snprintf(k, sizeof(k), "k%06d.%d", i, w);
	return k;
}

inline std::string
value_of(int i, int w, int gen)
{
	return std::string(8 + (i * 7 + gen) % 40, (char)('a' + w)) + "-" +
	    std::to_string(gen);
}

}  // namespace btreetest

#endif
