/*
 * dbm/hsearch.cpp --
 *	The hsearch interface: one table of string keys and string values
 *	for the process, kept in an in-memory hash database.  Keys and
 *	values are stored with their terminating NUL; the table keeps the
 *	first value entered for a key.  Calls are not serialised: the table
 *	and the returned entry are the process's one copy.
 */
#include "kdb_int.h"

static DB *hsearch_dbp;			/* The table, or NULL. */
static ENTRY hsearch_result;		/* What __db_hsearch returns. */

/*
 * __db_hcreate --
 *	Make the table for about nel elements: 1, or 0 with errno set.
 */
int
__db_hcreate(size_t nel)
{
	DB *dbp;
	int ret;

	if ((ret = db_create(&dbp, NULL, 0)) != 0) {
		__os_set_errno(ret);
		return (0);
	}
	if ((ret = dbp->set_pagesize(dbp, 512)) != 0 ||
	    (ret = dbp->set_h_ffactor(dbp, 16)) != 0 ||
	    (ret = dbp->set_h_nelem(dbp, (uint32_t)nel)) != 0 ||
	    (ret = dbp->open(dbp, NULL, NULL, "hsearch", DB_HASH, DB_CREATE,
	    0600)) != 0) {
		(void)dbp->close(dbp, 0);
		__os_set_errno(ret);
		return (0);
	}
	hsearch_dbp = dbp;
	return (1);
}

/* The string s as an item, with its NUL. */
static void
__db_hsearch_item(DBT *dbt, char *s)
{
	memset(dbt, 0, sizeof(*dbt));
	dbt->data = s;
	dbt->size = (uint32_t)strlen(s) + 1;
}

/*
 * __db_hsearch --
 *	FIND or ENTER item: the process's result entry, or NULL with errno
 *	set (unchanged when FIND finds nothing).
 */
ENTRY *
__db_hsearch(ENTRY item, ACTION action)
{
	DB *dbp;
	DBT key, val;
	int ret;

	if ((dbp = hsearch_dbp) == NULL ||
	    (action != FIND && action != ENTER)) {
		__os_set_errno(EINVAL);
		return (NULL);
	}
	__db_hsearch_item(&key, item.key);
	if (action == ENTER) {
		__db_hsearch_item(&val, item.data);
		if ((ret = dbp->put(dbp, NULL, &key, &val,
		    DB_NOOVERWRITE)) == 0) {
			hsearch_result.key = item.key;
			hsearch_result.data = item.data;
			return (&hsearch_result);
		}
		/* The first value entered for a key is kept. */
		if (ret == DB_KEYEXIST) {
			memset(&val, 0, sizeof(val));
			ret = dbp->get(dbp, NULL, &key, &val, 0);
		}
		if (ret != 0) {
			__os_set_errno(ret > 0 ? ret : EINVAL);
			return (NULL);
		}
	} else {
		memset(&val, 0, sizeof(val));
		if ((ret = dbp->get(dbp, NULL, &key, &val, 0)) != 0) {
			if (ret != DB_NOTFOUND)
				__os_set_errno(ret);
			return (NULL);
		}
	}
	hsearch_result.key = item.key;
	hsearch_result.data = (char *)val.data;
	return (&hsearch_result);
}

/*
 * __db_hdestroy --
 *	Drop the table and every value in it.
 */
void
__db_hdestroy(void)
{
	if (hsearch_dbp != NULL) {
		(void)hsearch_dbp->close(hsearch_dbp, 0);
		hsearch_dbp = NULL;
	}
}
