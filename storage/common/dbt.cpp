/*
 * common/dbt.cpp --
 *	Temporary copies for key/data items whose bytes the application
 *	supplies through the environment's dbt_usercopy callback
 *	(DB_DBT_USERCOPY) instead of a data pointer.  The public operations
 *	make the copies on the way in and free them on the way out.
 */
#include "kdb_int.h"

namespace {

/* Direction of dbt_usercopy: the application copies into our buffer. */
const uint32_t DB_USERCOPY_GETDATA = 1;

void
userfree_one(ENV *env, DBT *dbt)
{
	if (dbt != NULL && F_ISSET(dbt, DB_DBT_USERCOPY) && dbt->data != NULL) {
		__os_ufree(env, dbt->data);
		dbt->data = NULL;
	}
}

} // namespace

extern "C" {

/*
 * __dbt_usercopy --
 *	Give a DB_DBT_USERCOPY item a copy of its bytes.  On failure the item
 *	is left as it was found, with no data pointer.
 */
int
__dbt_usercopy(ENV *env, DBT *dbt)
{
	void *buf;
	int ret;

	ret = 0;
	buf = NULL;
	if (dbt == NULL || !F_ISSET(dbt, DB_DBT_USERCOPY) || dbt->size == 0 ||
	    dbt->data != NULL)
		goto done;

	/* An item marked for copying needs the callback that copies it. */
	if (env->dbt_usercopy == NULL) {
		ret = EINVAL;
		goto done;
	}
	if ((ret = __os_umalloc(env, dbt->size, &buf)) != 0)
		goto done;
	if ((ret = env->dbt_usercopy(dbt, 0, buf, dbt->size,
	    DB_USERCOPY_GETDATA)) != 0)
		goto done;
	dbt->data = buf;
	buf = NULL;

done:	if (buf != NULL)
		__os_ufree(env, buf);
	return (ret);
}

void
__dbt_userfree(ENV *env, DBT *key, DBT *pkey, DBT *data)
{
	userfree_one(env, key);
	userfree_one(env, pkey);
	userfree_one(env, data);
}

} // extern "C"
