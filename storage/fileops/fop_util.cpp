/*
 * fileops/fop_util.cpp --
 *	Names of files being built or given up: a file created under a
 *	temporary name is renamed into place only when it is complete, so a
 *	crash or an abort never leaves a half-built file under its final
 *	name.
 */
#include "kdb_int.h"
#include "fileops/fop_int.h"
#include "fileops/fop.h"

#include <ctype.h>

#define	BACKUP_PREFIX	"__db."

/*
 * __db_make_backup_name --
 *	The temporary name of name: outside a transaction "__db." before
 *	the base name; in one, the transaction id and a unique id in hex
 *	(with "__db." in front only when the name has no directory part).
 *	The caller frees *backupp.
 */
int
__db_make_backup_name(ENV *env, const char *name, DB_TXN *txn,
    char **backupp)
{
	size_t len, plen;
	uint32_t id;
	char *p, *retp;
	int ret;

	*backupp = NULL;
	len = strlen(name) + strlen(BACKUP_PREFIX) + 17;
	if ((ret = __os_malloc(env, len, &retp)) != 0)
		return (ret);
	p = __db_rpath(name);
	plen = p == NULL ? 0 : (size_t)(p - name) + 1;
	if (txn == NULL || (txn->flags & TXN_CDSGROUP)) {
		if (p == NULL)
			(void)snprintf(retp, len, "%s%s", BACKUP_PREFIX, name);
		else
			(void)snprintf(retp, len, "%.*s%s%s", (int)plen, name,
			    BACKUP_PREFIX, p + 1);
	} else {
		__os_unique_id(env, &id);
		if (p == NULL)
			(void)snprintf(retp, len, "%s%x.%x", BACKUP_PREFIX,
			    txn->txnid, id);
		else
			(void)snprintf(retp, len, "%.*s%x.%x", (int)plen, name,
			    txn->txnid, id);
	}
	*backupp = retp;
	return (0);
}

/* One to eight hex digits from *pp up to stop; *pp moves past them. */
static int
__db_backup_hex_part(const char **pp, char stop)
{
	const char *p;

	for (p = *pp; isxdigit((unsigned char)*p); ++p)
		;
	if (p == *pp || p - *pp > 8 || *p != stop)
		return (0);
	*pp = p;
	return (1);
}

/*
 * __db_backup_name_is_txn --
 *	Whether the last component of path has the form of a transaction's
 *	backup name, "__db." then the transaction id and the unique id in
 *	hex.  Until its transaction resolves, such a file holds a database
 *	that recovery may have to bring back under its old name.
 */
int
__db_backup_name_is_txn(const char *path)
{
	const char *p;

	p = __db_rpath(path);
	p = p == NULL ? path : p + 1;
	if (strncmp(p, BACKUP_PREFIX, sizeof(BACKUP_PREFIX) - 1) != 0)
		return (0);
	p += sizeof(BACKUP_PREFIX) - 1;
	if (!__db_backup_hex_part(&p, '.'))
		return (0);
	++p;
	return (__db_backup_hex_part(&p, '\0'));
}

/*
 * fop_read_meta --
 *	Read the first size bytes of the open file fhp (the metadata page)
 *	into buf.  A read error is returned as it is; a file shorter than
 *	size is not a database file: EINVAL.  Both are reported, naming the
 *	file, unless errok is set.  *nrp, when given, receives the number of
 *	bytes read, also on failure.
 */
int
fop_read_meta(ENV *env, const char *name, uint8_t *buf, size_t size,
    DB_FH *fhp, int errok, size_t *nrp)
{
	size_t nr;
	int ret;

	nr = 0;
	if ((ret = __os_seek(env, fhp, 0, 0, 0)) == 0)
		ret = __os_read(env, fhp, buf, size, &nr);
	if (ret != 0) {
		if (!errok)
			__db_err(env, ret, "%s", name);
	} else if (nr != size) {
		if (!errok)
			__db_errx(env,
			    "fop_read_meta: %s: unexpected file type or format",
			    name);
		ret = EINVAL;
	}
	if (nrp != NULL)
		*nrp = nr;
	return (ret);
}
