/*
 * btree/bt_compress_salvage.cpp --
 *	The salvage of one run of a compressed B-tree: its pairs in the dump
 *	format, decoded from the run bytes read straight from a page.  The
 *	caller has printed the run key, which is the first pair's key.
 */
#include "kdb_int.h"
#include "verify/db_vrfy.h"

#include <string>

int
__bam_compressed_salvage(DB *dbp, VRFY_STATE *vdp, const DBT *key,
    const DBT *run)
{
	static const char unkdata[] = "UNKNOWN_DATA";
	BTREE *t;
	DBT first, in, pk, pd, dk[2], dd[2];
	std::string keys[2], datas[2];
	uint32_t head, pos;
	int cur, ret;

	t = (BTREE *)dbp->bt_internal;
	if (__bam_compressed_item(run, &first, &head) != 0) {
		DB_RET(__db_salvage_print_item(vdp, unkdata,
		    sizeof(unkdata) - 1));
		return (DB_VERIFY_STOP_PAGE);
	}
	DB_RET(__db_salvage_print_item(vdp, first.data, first.size));
	memset(dk, 0, sizeof(dk));
	memset(dd, 0, sizeof(dd));
	for (cur = 0; cur < 2; ++cur) {
		dk[cur].flags = dd[cur].flags = DB_DBT_USERMEM;
	}
	try {
		keys[0].assign((const char *)key->data, key->size);
		datas[0].assign((const char *)first.data, first.size);
	} catch (const std::bad_alloc &) {
		return (ENOMEM);
	}
	ret = 0;
	cur = 0;
	for (pos = head + first.size; pos < run->size && ret == 0;) {
		/* The two buffer pairs alternate: one holds the previous. */
		pk.data = (void *)keys[cur].data();
		pk.size = (uint32_t)keys[cur].size();
		pd.data = (void *)datas[cur].data();
		pd.size = (uint32_t)datas[cur].size();
		cur ^= 1;
		for (;;) {
			memset(&in, 0, sizeof(in));
			in.data = (uint8_t *)run->data + pos;
			in.size = run->size - pos;
			dk[cur].data = &keys[cur][0];
			dk[cur].ulen = (uint32_t)keys[cur].size();
			dd[cur].data = &datas[cur][0];
			dd[cur].ulen = (uint32_t)datas[cur].size();
			ret = t->bt_decompress(dbp, &pk, &pd, &in, &dk[cur],
			    &dd[cur]);
			if (ret != DB_BUFFER_SMALL)
				break;
			try {
				if (dk[cur].size > keys[cur].size())
					keys[cur].resize(dk[cur].size);
				if (dd[cur].size > datas[cur].size())
					datas[cur].resize(dd[cur].size);
			} catch (const std::bad_alloc &) {
				return (ENOMEM);
			}
		}
		if (ret == EINVAL || (ret == 0 &&
		    (in.size == 0 || in.size > run->size - pos)))
			return (DB_VERIFY_STOP_PAGE);
		if (ret != 0)
			break;
		pos += in.size;
		keys[cur].resize(dk[cur].size);
		datas[cur].resize(dd[cur].size);
		if ((ret = __db_salvage_print_item(vdp, keys[cur].data(),
		    (uint32_t)keys[cur].size())) == 0)
			ret = __db_salvage_print_item(vdp, datas[cur].data(),
			    (uint32_t)datas[cur].size());
	}
	return (ret);
}
