/*
 * hash/hash.h --
 *	The hash functions of the hash access method that the rest of the
 *	engine uses (hash/hash_func.cpp).
 */
#ifndef KDB_HASH_HASH_H
#define KDB_HASH_HASH_H

#ifdef __cplusplus
extern "C" {
#endif

uint32_t __ham_func5(DB *dbp, const void *key, uint32_t len);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_HASH_HASH_H */
