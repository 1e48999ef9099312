/*
 * store_client.c --
 *	A C application of the storage engine built against the installed
 *	tree through its CMake package: in the environment home given as its
 *	argument it writes a text on page 0 of a buffer-pool file, closes the
 *	environment, opens it again and prints the text read back.  A failed
 *	call prints its error, and the exit status is 1.
 */
#include <stdio.h>
#include <string.h>

#include "kestrel48d.h"

#define	PAGE_SIZE	4096
#define	TEXT		"written through the installed library"

static int
failed(const char *call, int ret)
{
	fprintf(stderr, "%s: %s\n", call, db_strerror(ret));
	return (1);
}

#define	CALL(c) do {							\
	int ret_;							\
	if ((ret_ = (c)) != 0)						\
		return (failed(#c, ret_));				\
} while (0)

/* Opens the environment and its page file; a new page 0 with create. */
static int
open_file(const char *home, uint32_t flags, DB_ENV **dbenvp,
    DB_MPOOLFILE **mpfp)
{
	CALL(db_env_create(dbenvp, 0));
	CALL((*dbenvp)->open(*dbenvp, home, DB_CREATE | DB_INIT_MPOOL, 0));
	CALL((*dbenvp)->memp_fcreate(*dbenvp, mpfp, 0));
	CALL((*mpfp)->open(*mpfp, "pages.db", flags, 0600, PAGE_SIZE));
	return (0);
}

static int
close_file(DB_ENV *dbenv, DB_MPOOLFILE *mpf)
{
	CALL(mpf->close(mpf, 0));
	CALL(dbenv->close(dbenv, 0));
	return (0);
}

int
main(int argc, char *argv[])
{
	DB_ENV *dbenv;
	DB_MPOOLFILE *mpf;
	db_pgno_t pgno;
	char *page;

	if (argc != 2) {
		fprintf(stderr, "usage: store_client <home>\n");
		return (2);
	}

	if (open_file(argv[1], DB_CREATE, &dbenv, &mpf) != 0)
		return (1);
	pgno = 0;
	CALL(mpf->get(mpf, &pgno, NULL, DB_MPOOL_CREATE, &page));
	CALL(mpf->put(mpf, page, DB_PRIORITY_UNCHANGED, 0));
	CALL(mpf->get(mpf, &pgno, NULL, DB_MPOOL_DIRTY, &page));
	(void)snprintf(page, PAGE_SIZE, "%s", TEXT);
	CALL(mpf->put(mpf, page, DB_PRIORITY_UNCHANGED, 0));
	CALL(mpf->sync(mpf));
	if (close_file(dbenv, mpf) != 0)
		return (1);

	if (open_file(argv[1], 0, &dbenv, &mpf) != 0)
		return (1);
	pgno = 0;
	CALL(mpf->get(mpf, &pgno, NULL, 0, &page));
	printf("page 0: %.*s\n", (int)strnlen(page, PAGE_SIZE), page);
	CALL(mpf->put(mpf, page, DB_PRIORITY_UNCHANGED, 0));
	return (close_file(dbenv, mpf));
}
