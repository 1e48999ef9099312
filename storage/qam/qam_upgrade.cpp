/*
 * qam/qam_upgrade.cpp --
 *	The queue steps of DB->upgrade: version 1 metadata to version 2 (the
 *	generic header grows to 72 bytes) and version 2 to version 3 (one
 *	word dropped, cur_recno stored as the next record number).  Only the
 *	metadata page changes; the steps cannot fail.
 */
#include "kdb_int.h"

int
__qam_upgrade_meta_to_v2(DB *dbp, const char *real_name, uint8_t *buf)
{
	(void)dbp;
	(void)real_name;
	/* The six queue words, 56-76 to 72-92, the highest first. */
	memmove(buf + 72, buf + 56, 6 * sizeof(uint32_t));
	memmove(buf + 52, buf + 36, DB_FILE_ID_SIZE);	/* uid */
	__db_upgrade_put32(buf, 48, __db_upgrade_get32(buf, 32));
	memset(buf + 32, 0, 16);
	__db_upgrade_put32(buf, 16, 2);
	return (0);
}

int
__qam_upgrade_meta_to_v3(DB *dbp, const char *real_name, uint8_t *buf)
{
	(void)dbp;
	(void)real_name;
	/* first_recno, cur_recno, re_len, re_pad, rec_page move down. */
	memmove(buf + 72, buf + 76, 5 * sizeof(uint32_t));
	__db_upgrade_put32(buf, 92, 0);		/* page_ext */
	__db_upgrade_put32(buf, 76, __db_upgrade_get32(buf, 76) + 1);
	if (__db_upgrade_get32(buf, 72) == 0)
		__db_upgrade_put32(buf, 72, 1);
	__db_upgrade_put32(buf, 16, 3);
	return (0);
}
