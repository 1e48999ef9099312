/*
 * kestrel48d_cxx.h --
 *	The storage engine's C++ interface: a class for every C handle of
 *	kestrel48d.h, exceptions for failures, and the value classes and
 *	bulk-buffer iterators and builders.
 *
 *	Each method calls one operation of the C handle it wraps and turns
 *	the result into a return code or an exception, by the object's error
 *	policy: objects made with DB_CXX_RETURN_CODES return codes, the others
 *	throw.  Objects without a policy of their own (cursors, transactions,
 *	sequences, log cursors, buffer-pool files) follow the DbEnv made last
 *	in the process.
 *
 *	An exception thrown by an application callback never unwinds through
 *	the C layer: the class's intercept catches it and hands the C code an
 *	error (or a neutral answer where the C callback has no error result),
 *	so that the C code releases what it holds as on any failure; the
 *	method that made the C call rethrows the same exception once the C
 *	call has returned.
 *
 *		DbEnv env(0);
 *		env.open("home", DB_CREATE | DB_INIT_MPOOL, 0);
 *		Db db(&env, 0);
 *		db.open(NULL, "a.db", NULL, DB_BTREE, DB_CREATE, 0);
 *
 *	Dbt and DbLsn have the layouts of DBT and DB_LSN, Dbc and DbLogc are
 *	the C cursors themselves, and DbLock holds one DB_LOCK.
 */
#ifndef KESTREL48D_CXX_H
#define KESTREL48D_CXX_H

#include "kestrel48d.h"

#include <stdarg.h>
#include <string.h>

#include <exception>
#include <iosfwd>
#include <type_traits>

// Declares C++ classes over a C storage library, in two main shapes. DbEnv, Db, DbMpoolFile, DbTxn
// and DbSequence are objects of their own that point to a C handle through imp_, while Dbt, DbLsn,
// Dbc and DbLogc derive from the C structs and add no fields. Work starts at a DbEnv, which hands
// out transactions, log cursors and buffer-pool files, and goes on to a Db, which hands out
// cursors. Callbacks run the other way: C code calls a static intercept with the C handle, and the
// intercept reaches the C++ function kept in the object.
class Db;
class Dbc;
class DbEnv;
class DbException;
class DbLock;
class DbLogc;
class DbLsn;
class DbMpoolFile;
class DbPreplist;
class DbSequence;
class Dbt;
class DbTxn;

/*
 * The C record names the classes hand on.  The estimate of Db::key_range
 * is read off the C operation's own parameter, so that this header keeps
 * naming the record however the C header spells it.
 */
namespace kestrel_cxx_detail {
// Declared but not defined, so a function pointer that does not match the five-parameter form
// below stops the build instead of yielding some other type.
template <class F> struct key_range_arg;
template <class R, class A, class B, class C, class D, class E>
struct key_range_arg<R (*)(A, B, C, D, E)> {
	// D is the fourth parameter, counting the DB pointer that comes first. remove_pointer takes
	// off one level, so a parameter of type T * gives T. If the C operation ever moved that
	// argument to another position, this choice would have to move with it.
	typedef typename std::remove_pointer<D>::type type;
};
} // namespace kestrel_cxx_detail
// The null pointer is never followed, because decltype does not evaluate its operand. The member
// access must stay without extra parentheses: as written it gives the member's declared type, a
// function pointer, while a parenthesised form would give a reference, which the specialisation
// above does not match.
typedef kestrel_cxx_detail::key_range_arg<
    decltype(static_cast<DB *>(nullptr)->key_range)>::type __key_range;

/* Construction flag of DbEnv and Db: failures return codes, never throw. */
#define	DB_CXX_RETURN_CODES	0x00000002

/*
 * Error policies: what a failing method does with its code.  LAST stands
 * for the policy of the DbEnv initialised last in the process.
 */
static constexpr int ERROR_POLICY_LAST = -1;
// The two outcomes a failure can have. LAST lies outside them because it is not an outcome itself
// and has to be resolved to one of these two first.
static constexpr int ERROR_POLICY_RETURN = 0;
static constexpr int ERROR_POLICY_THROW = 1;

/* The C function types the classes hand on unchanged. */
typedef void *(*db_malloc_fcn_type)(size_t);
typedef void *(*db_realloc_fcn_type)(void *, size_t);
typedef void (*db_free_fcn_type)(void *);
// The page callbacks see the C records, DB_ENV and DBT, not the classes. They are handed to the C
// layer as they are, with no intercept in between to catch an exception, so none may leave them.
typedef int (*pgin_fcn_type)(DB_ENV *, db_pgno_t, void *, DBT *);
typedef int (*pgout_fcn_type)(DB_ENV *, db_pgno_t, void *, DBT *);

/* The C++ callbacks of a database. */
typedef int (*append_recno_fcn_type)(Db *, Dbt *, db_recno_t);
typedef int (*associate_fcn_type)(Db *, const Dbt *, const Dbt *, Dbt *);
typedef int (*associate_foreign_fcn_type)(Db *, const Dbt *, Dbt *,
    const Dbt *, int *);
typedef int (*bt_compare_fcn_type)(Db *, const Dbt *, const Dbt *);
typedef int (*bt_compress_fcn_type)(Db *, const Dbt *, const Dbt *,
    const Dbt *, const Dbt *, Dbt *);
typedef int (*bt_decompress_fcn_type)(Db *, const Dbt *, const Dbt *,
    Dbt *, Dbt *, Dbt *);
// This result is a length, and the partition and hash callbacks below likewise return plain
// numbers, so none of them has a return value set apart for failure. An exception from one of
// these becomes visible to the application only when the method that made the C call rethrows it.
typedef size_t (*bt_prefix_fcn_type)(Db *, const Dbt *, const Dbt *);
typedef uint32_t (*db_partition_fcn_type)(Db *, Dbt *);
typedef int (*dup_compare_fcn_type)(Db *, const Dbt *, const Dbt *);
typedef void (*db_feedback_fcn_type)(Db *, int, int);
typedef int (*h_compare_fcn_type)(Db *, const Dbt *, const Dbt *);
typedef uint32_t (*h_hash_fcn_type)(Db *, const void *, uint32_t);

/* The C callbacks of a database, for the setters that take them as is. */
typedef int (*db_bt_compare_c_type)(DB *, const DBT *, const DBT *);
// These differ from the C++ callbacks above only in taking DB and DBT for Db and Dbt. That
// difference in parameter types is what selects between the overloaded setters of Db.
typedef size_t (*db_bt_prefix_c_type)(DB *, const DBT *, const DBT *);
typedef int (*db_dup_compare_c_type)(DB *, const DBT *, const DBT *);
typedef int (*db_h_compare_c_type)(DB *, const DBT *, const DBT *);
typedef uint32_t (*db_h_hash_c_type)(DB *, const void *, uint32_t);

/* The C++ callbacks of an environment. */
typedef int (*app_dispatch_fcn_type)(DbEnv *, Dbt *, DbLsn *, db_recops);
typedef int (*isalive_fcn_type)(DbEnv *, db_pid_t, db_threadid_t, uint32_t);
typedef void (*error_fcn_type)(const DbEnv *, const char *, const char *);
typedef void (*feedback_fcn_type)(DbEnv *, int, int);
typedef void (*message_fcn_type)(const DbEnv *, const char *);
typedef void (*paniccall_fcn_type)(DbEnv *, int);
typedef void (*event_notify_fcn_type)(DbEnv *, uint32_t, void *);
typedef int (*rep_send_fcn_type)(DbEnv *, const Dbt *, const Dbt *,
    const DbLsn *, int, uint32_t);
typedef void (*thread_id_fcn_type)(DbEnv *, db_pid_t *, db_threadid_t *);
typedef char *(*thread_id_string_fcn_type)(DbEnv *, db_pid_t,
    db_threadid_t, char *);

/* -------------------------------------------------------------------------
 * Exceptions.  The text is the reporting method's name, ": " and the error
 * text of the code, cut to 1023 characters.
 */
class DB_EXPORT DbException : public std::exception {
public:
	explicit DbException(int err);
	explicit DbException(const char *description);
	DbException(const char *description, int err);
	DbException(const char *prefix, const char *description, int err);
	DbException(const DbException &that);
	DbException &operator=(const DbException &that);
	virtual ~DbException() noexcept;
	// Overrides std::exception::what, so a handler that knows only the standard base class still
	// gets the full text.
	virtual const char *what() const noexcept;

	int get_errno() const;
	DbEnv *get_env() const;
	// No constructor takes an environment, so the reporting code attaches it here after building
	// the exception.
	void set_env(DbEnv *env);

private:
	void describe(const char *prefix, const char *description);

	// A plain pointer, which member-wise copying would share between two exceptions. The class
	// declares its own copy constructor, assignment and destructor, so a field added here also has
	// to be handled in those by hand.
	char *what_;
	int err_;
	DbEnv *env_;
};

/* DB_BUFFER_SMALL: the application's Dbt was too small for the item. */
class DB_EXPORT DbMemoryException : public DbException {
public:
	explicit DbMemoryException(Dbt *dbt);
	DbMemoryException(const char *prefix, Dbt *dbt);
	DbMemoryException(const DbMemoryException &that);
	DbMemoryException &operator=(const DbMemoryException &that);
	virtual ~DbMemoryException() noexcept;

	Dbt *get_dbt() const;

private:
	// A pointer, not a copy of the Dbt. A handler may use it only if the Dbt was declared outside
	// the try block: one declared inside has already ended its lifetime when the handler runs.
	Dbt *dbt_;
};

// Adds no state to DbException; the type alone tells a handler what happened, as with the
// replication and recovery exceptions below. A catch clause for one of these has to stand before
// the clause for DbException, which would otherwise take it first.
class DB_EXPORT DbDeadlockException : public DbException {
public:
	explicit DbDeadlockException(const char *description);
	DbDeadlockException(const DbDeadlockException &that);
	DbDeadlockException &operator=(const DbDeadlockException &that);
	virtual ~DbDeadlockException() noexcept;
};

/* DB_LOCK_NOTGRANTED, with the request that was refused. */
class DB_EXPORT DbLockNotGrantedException : public DbException {
public:
	explicit DbLockNotGrantedException(const char *description);
	// The lock is passed by value although DbLock is only forward-declared at this point. That is
	// allowed in a declaration; the complete type is needed only where the constructor is defined
	// or called.
	DbLockNotGrantedException(const char *prefix, db_lockop_t op,
	    db_lockmode_t mode, const Dbt *obj, const DbLock lock, int index);
	DbLockNotGrantedException(const DbLockNotGrantedException &that);
	DbLockNotGrantedException &operator=(
	    const DbLockNotGrantedException &that);
	virtual ~DbLockNotGrantedException() noexcept;

	db_lockop_t get_op() const;
	db_lockmode_t get_mode() const;
	const Dbt *get_obj() const;
	DbLock *get_lock() const;
	int get_index() const;

private:
	db_lockop_t op_;
	db_lockmode_t mode_;
	// Points to the Dbt of the refused request and is not a copy, so the same lifetime rule holds
	// as for the Dbt of DbMemoryException.
	const Dbt *obj_;
	// A pointer because DbLock is still an incomplete type here and could not be a member by
	// value. Since the copy is owned, copying or assigning the exception must duplicate it, or two
	// exceptions would delete the same lock object.
	DbLock *lock_;		/* Owned copy, or NULL. */
	int index_;
};

class DB_EXPORT DbRepHandleDeadException : public DbException {
public:
	explicit DbRepHandleDeadException(const char *description);
	DbRepHandleDeadException(const DbRepHandleDeadException &that);
	DbRepHandleDeadException &operator=(
	    const DbRepHandleDeadException &that);
	virtual ~DbRepHandleDeadException() noexcept;
};

class DB_EXPORT DbRunRecoveryException : public DbException {
public:
	explicit DbRunRecoveryException(const char *description);
	DbRunRecoveryException(const DbRunRecoveryException &that);
	DbRunRecoveryException &operator=(const DbRunRecoveryException &that);
	virtual ~DbRunRecoveryException() noexcept;
};

/* -------------------------------------------------------------------------
 * Value classes.
 */

/* A key or data item: the C DBT itself.  It never owns its bytes. */
class DB_EXPORT Dbt : private DBT {
	// The DBT base is private, so only these friends can pass a Dbt where a DBT is wanted without
	// a call; other code goes through get_DBT. Dbt must gain neither fields nor virtual methods,
	// since get_Dbt and arrays of Dbt rely on both types having the same size and address.
	friend class Db;
	friend class Dbc;
	friend class DbEnv;
	friend class DbLogc;
	friend class DbSequence;

public:
	// Clears the whole C record, including fields that have no accessor here, so that the C code
	// never reads an indeterminate value from a fresh Dbt.
	Dbt() { memset(static_cast<DBT *>(this), 0, sizeof(DBT)); }
	// Stores the pointer without copying the bytes, which must therefore outlive the use of the
	// Dbt. Only size is set: Dbt(buf, 4096) still has a ulen of 0, so a bulk buffer also needs
	// set_ulen(4096) before an iterator or builder is put on it.
	Dbt(void *data_arg, uint32_t size_arg)
	{
		memset(static_cast<DBT *>(this), 0, sizeof(DBT));
		data = data_arg;
		size = size_arg;
	}
	// Copies the C record and not the bytes, so both objects then point to the same data. The
	// destructor frees nothing, so this sharing leads to no double release, but neither copy keeps
	// the data alive.
	Dbt(const Dbt &that) : DBT(that) {}
	Dbt &operator=(const Dbt &that)
	{
		if (this != &that)
			*static_cast<DBT *>(this) = that;
		return (*this);
	}
	~Dbt() {}

	void *get_data() const { return (data); }
	void set_data(void *value) { data = value; }
	uint32_t get_size() const { return (size); }
	void set_size(uint32_t value) { size = value; }
	uint32_t get_ulen() const { return (ulen); }
	void set_ulen(uint32_t value) { ulen = value; }
	uint32_t get_dlen() const { return (dlen); }
	void set_dlen(uint32_t value) { dlen = value; }
	uint32_t get_doff() const { return (doff); }
	void set_doff(uint32_t value) { doff = value; }
	uint32_t get_flags() const { return (flags); }
	void set_flags(uint32_t value) { flags = value; }

	DBT *get_DBT() { return (this); }
	const DBT *get_const_DBT() const { return (this); }
	// Works because a Dbt is nothing but its DBT base, so the pointer is relabelled and no object
	// is made. A null pointer stays null.
	static Dbt *get_Dbt(DBT *dbt) { return (static_cast<Dbt *>(dbt)); }
	static const Dbt *get_const_Dbt(const DBT *dbt)
	{
		return (static_cast<const Dbt *>(dbt));
	}
};

/* A log sequence number: the C DB_LSN. */
class DbLsn : public DB_LSN {
};

/* One prepared transaction of DbEnv::txn_recover: the C entry's shape. */
class DbPreplist {
public:
	// An array of these stands for an array of the C entries, so the order and types of both
	// fields are fixed. An extra field or a virtual method would change the distance between
	// elements, and entries after the first would be read from the wrong place.
	DbTxn *txn;
	uint8_t gid[DB_GID_SIZE];
};

/* A granted lock, held by value. */
class DB_EXPORT DbLock {
	friend class DbEnv;

public:
	// No destructor is declared, so a DbLock that goes out of scope does not give up its lock;
	// that takes DbEnv::lock_put. Copies describe the same lock and do not stand for further ones.
	DbLock();
	DbLock(const DbLock &that);
	DbLock &operator=(const DbLock &that);

protected:
	// Protected and explicit: DbEnv, as a friend, can turn a C lock into a DbLock, while
	// application code can only default-construct one and have lock_get fill it, or copy one.
	explicit DbLock(DB_LOCK lock);

private:
	DB_LOCK lock_;
};

/* -------------------------------------------------------------------------
 * Bulk buffers.  The items lie from the start of the Dbt's ulen bytes
 * upward; an index of 32-bit host-order words grows down from the end:
 * (offset, length) per data item, (key offset, key length, data offset,
 * data length) per pair, (record number, offset, length) per record,
 * closed by an offset of 0xFFFFFFFF (record number 0 for records).
 * Iterators hand out pointers into the buffer; builders copy each item
 * once (append) or hand out its place (reserve).  Nothing allocates.
 */
class DbMultipleIterator {
public:
	// Starts at the last 32-bit word of the buffer: with a ulen of 1024, p_ points at byte 1020.
	// The position comes from ulen and not from size, so ulen has to be the value the buffer was
	// filled with. The buffer must hold at least one word, and its end must be aligned for 32-bit
	// access.
	explicit DbMultipleIterator(const Dbt &dbt)
	    : data_(static_cast<uint8_t *>(dbt.get_data())),
	      p_(reinterpret_cast<uint32_t *>(data_ + dbt.get_ulen() -
	      sizeof(uint32_t))) {}

protected:
	// Must stay declared before p_: members are initialised in the order of their declaration, and
	// the constructor computes p_ from data_.
	uint8_t *data_;		/* Start of the buffer. */
	uint32_t *p_;		/* Next index word; NULL once ended. */
};

class DbMultipleDataIterator : public DbMultipleIterator {
public:
	explicit DbMultipleDataIterator(const Dbt &dbt)
	    : DbMultipleIterator(dbt) {}
	// Takes two index words per call. If the words from the end downward read 0, 3, 3, 2,
	// 0xFFFFFFFF, the calls give 3 bytes at offset 0, then 2 bytes at offset 3, then false. After
	// false the iterator is finished and must not be called again, because p_ is then NULL and the
	// next call would read through it.
	bool next(Dbt &data)
	{
		// The marker is looked for only where an offset is expected, never in a length word, so
		// the reads below must always take whole entries.
		if (*p_ == (uint32_t)-1) {
			data.set_data(NULL);
			data.set_size(0);
			p_ = NULL;
			return (false);
		}
		// The offset comes first and the length in the word below it. Each read moves p_ down, so
		// the two have to stay separate statements in this order.
		uint8_t *item = data_ + *p_--;
		uint32_t len = *p_--;
		/* An empty item at offset 0 reads as no data at all. */
		data.set_data(len == 0 && item == data_ ? NULL : item);
		// Because an empty item at offset 0 has a NULL pointer but still returns true, a loop has
		// to stop on the return value and not on the data pointer. An empty item at offset 8, by
		// contrast, gets a pointer to byte 8 and a size of 0.
		data.set_size(len);
		return (true);
	}
};

class DbMultipleKeyDataIterator : public DbMultipleIterator {
public:
	explicit DbMultipleKeyDataIterator(const Dbt &dbt)
	    : DbMultipleIterator(dbt) {}
	// Takes four words per call, so words of 0, 2, 2, 5 give a 2-byte key at offset 0 and a 5-byte
	// data item at offset 2. Every pair names its key's place in full, so nothing has to be
	// remembered from one pair to the next. An empty key or item keeps its pointer here, even at
	// offset 0. As above, a call after false is not allowed.
	bool next(Dbt &key, Dbt &data)
	{
		if (*p_ == (uint32_t)-1) {
			key.set_data(NULL);
			key.set_size(0);
			data.set_data(NULL);
			data.set_size(0);
			p_ = NULL;
			return (false);
		}
		// The four reads consume the index in its stored order, each one stepping p_ down.
		// Swapping two of them would exchange offsets and lengths without any error being noticed.
		key.set_data(data_ + *p_--);
		key.set_size(*p_--);
		data.set_data(data_ + *p_--);
		data.set_size(*p_--);
		return (true);
	}
};

class DbMultipleRecnoDataIterator : public DbMultipleIterator {
public:
	explicit DbMultipleRecnoDataIterator(const Dbt &dbt)
	    : DbMultipleIterator(dbt) {}
	// Takes three words per call and returns the record number by reference. Words of 7, 0, 5, 0
	// give record 7 with 5 bytes at offset 0, and the next call sets recno to 0 and returns false.
	// The iterator is spent after that, like the other two.
	bool next(db_recno_t &recno, Dbt &data)
	{
		// The end is a record number of 0 here and not an offset of 0xFFFFFFFF, so 0 can never
		// stand for a real record in such a buffer. An iterator of another kind put on this buffer
		// would miss the end.
		if (*p_ == 0) {
			recno = 0;
			data.set_data(NULL);
			data.set_size(0);
			p_ = NULL;
			return (false);
		}
		recno = *p_--;
		data.set_data(data_ + *p_--);
		data.set_size(*p_--);
		return (true);
	}
};

/*
 * The state of the data and key/data builders: the target Dbt, which must
 * outlive the builder and keep its data and ulen while it builds, and the
 * word of the current end marker.
 */
class DB_EXPORT DbMultipleBuilder {
	// The whole working part is private, so this class does nothing for an application by itself.
	// The two builders named here each hold one by value and reach place and the fields through
	// this friendship.
	friend class DbMultipleDataBuilder;
	friend class DbMultipleKeyDataBuilder;

public:
	explicit DbMultipleBuilder(Dbt &dbt);

private:
	/*
	 * The start of a new entry of n index words and len bytes, its offset
	 * through offp, or NULL when it does not fit.
	 */
	uint8_t *place(unsigned n, size_t len, uint32_t *offp) const;

	Dbt *dbt_;
	// A new entry begins in the marker's own word, and the marker moves down by the entry's word
	// count. With a ulen of 64 and one data item in place, its offset and length are at bytes 60
	// and 56 and the marker is at 52; a second item takes 52 and 48 and leaves the marker at 44.
	uint32_t *p_;		/* The word of the end marker; NULL: spent. */
};

class DB_EXPORT DbMultipleDataBuilder {
public:
	explicit DbMultipleDataBuilder(Dbt &dbt);
	// The result has to be checked: a builder cannot enlarge the buffer, so an item that finds no
	// room between the items growing up and the index growing down is refused.
	bool append(void *dbuf, size_t dlen);
	// Gives back the item's place through ddest instead of copying. The caller fills in the dlen
	// bytes itself, and has to do so before the buffer is used.
	bool reserve(void *&ddest, size_t dlen);

private:
	DbMultipleBuilder m_;
};

class DB_EXPORT DbMultipleKeyDataBuilder {
public:
	explicit DbMultipleKeyDataBuilder(Dbt &dbt);
	bool append(void *kbuf, size_t klen, void *dbuf, size_t dlen);
	// Key and data are one index entry of four words, so they are reserved together, and the
	// caller has both places to fill.
	bool reserve(void *&kdest, size_t klen, void *&ddest, size_t dlen);

private:
	DbMultipleBuilder m_;
};

class DB_EXPORT DbMultipleRecnoDataBuilder {
public:
	explicit DbMultipleRecnoDataBuilder(Dbt &dbt);
	bool append(db_recno_t recno, void *dbuf, size_t dlen);
	bool reserve(db_recno_t recno, void *&ddest, size_t dlen);

private:
	// Separate from DbMultipleBuilder::place because the index differs: three words per entry,
	// closed by record number 0. The word count is therefore fixed and is not a parameter.
	uint8_t *place(size_t len, uint32_t *offp) const;

	Dbt *dbt_;
	uint32_t *p_;		/* The word of the end marker; NULL: spent. */
};

/* -------------------------------------------------------------------------
 * DbEnv: an environment.  The virtual methods keep their slot order.
 */
class DB_EXPORT DbEnv {
	friend class Db;
	friend class DbMpoolFile;

public:
	explicit DbEnv(uint32_t flags);
	virtual ~DbEnv();

	// Programs built against this header call these methods by their position in the virtual
	// table. Inserting, removing or reordering one shifts the positions after it, and such
	// programs would then call the wrong method until rebuilt.
	virtual int add_data_dir(const char *dir);
	virtual int cdsgroup_begin(DbTxn **tid);
	virtual int close(uint32_t flags);
	virtual int dbremove(DbTxn *txn, const char *name, const char *subdb,
	    uint32_t flags);
	virtual int dbrename(DbTxn *txn, const char *name, const char *subdb,
	    const char *newname, uint32_t flags);
	// The attribute lets the compiler check the arguments against the format. The implicit this
	// counts as argument 1, so error is 2, the format is 3 and the variable arguments start at 4.
	// For errx, which has no error argument, the numbers are one lower.
	virtual void err(int error, const char *format, ...)
	    __attribute__((format(printf, 3, 4)));
	virtual void errx(const char *format, ...)
	    __attribute__((format(printf, 2, 3)));
	virtual int failchk(uint32_t flags);
	virtual int fileid_reset(const char *name, uint32_t flags);
	virtual int get_alloc(db_malloc_fcn_type *mallocp,
	    db_realloc_fcn_type *reallocp, db_free_fcn_type *freep);
	virtual void *get_app_private() const;
	virtual int get_home(const char **homep);
	virtual int get_open_flags(uint32_t *flagsp);
	virtual int open(const char *home, uint32_t flags, int mode);
	virtual int remove(const char *home, uint32_t flags);
	virtual int stat_print(uint32_t flags);
	virtual int set_alloc(db_malloc_fcn_type mallocf,
	    db_realloc_fcn_type reallocf, db_free_fcn_type freef);
	virtual void set_app_private(void *value);
	virtual int get_cachesize(uint32_t *gbytesp, uint32_t *bytesp,
	    int *ncachep);
	virtual int set_cachesize(uint32_t gbytes, uint32_t bytes, int ncache);
	virtual int get_cache_max(uint32_t *gbytesp, uint32_t *bytesp);
	virtual int set_cache_max(uint32_t gbytes, uint32_t bytes);
	virtual int get_create_dir(const char **dirp);
	virtual int set_create_dir(const char *dir);
	virtual int get_data_dirs(const char ***dirspp);
	virtual int set_data_dir(const char *dir);
	virtual int get_encrypt_flags(uint32_t *flagsp);
	virtual int get_intermediate_dir_mode(const char **modep);
	virtual int set_intermediate_dir_mode(const char *mode);
	virtual int get_isalive(isalive_fcn_type *fnp);
	virtual int set_isalive(isalive_fcn_type fn);
	virtual int set_encrypt(const char *passwd, uint32_t flags);
	virtual void get_errcall(error_fcn_type *fnp);
	virtual void set_errcall(error_fcn_type fn);
	virtual void get_errfile(FILE **filep);
	virtual void set_errfile(FILE *file);
	virtual void get_errpfx(const char **pfxp);
	virtual void set_errpfx(const char *pfx);
	virtual int set_event_notify(event_notify_fcn_type fn);
	virtual int get_flags(uint32_t *flagsp);
	virtual int set_flags(uint32_t flags, int onoff);
	virtual bool is_bigendian();
	virtual int lsn_reset(const char *name, uint32_t flags);
	virtual int get_feedback(feedback_fcn_type *fnp);
	virtual int set_feedback(feedback_fcn_type fn);
	virtual int get_lg_bsize(uint32_t *bsizep);
	virtual int set_lg_bsize(uint32_t bsize);
	virtual int get_lg_dir(const char **dirp);
	virtual int set_lg_dir(const char *dir);
	virtual int get_lg_filemode(int *modep);
	virtual int set_lg_filemode(int mode);
	virtual int get_lg_max(uint32_t *maxp);
	virtual int set_lg_max(uint32_t max);
	virtual int get_lg_regionmax(uint32_t *regionmaxp);
	virtual int set_lg_regionmax(uint32_t regionmax);
	virtual int get_lk_conflicts(const uint8_t **conflictsp, int *nmodesp);
	virtual int set_lk_conflicts(uint8_t *conflicts, int nmodes);
	virtual int get_lk_detect(uint32_t *detectp);
	virtual int set_lk_detect(uint32_t detect);
	virtual int get_lk_max_lockers(uint32_t *maxp);
	virtual int set_lk_max_lockers(uint32_t max);
	virtual int get_lk_max_locks(uint32_t *maxp);
	virtual int set_lk_max_locks(uint32_t max);
	virtual int get_lk_max_objects(uint32_t *maxp);
	virtual int set_lk_max_objects(uint32_t max);
	virtual int get_lk_partitions(uint32_t *partitionsp);
	virtual int set_lk_partitions(uint32_t partitions);
	virtual int get_mp_mmapsize(size_t *mmapsizep);
	virtual int set_mp_mmapsize(size_t mmapsize);
	virtual int get_mp_max_openfd(int *maxopenfdp);
	virtual int set_mp_max_openfd(int maxopenfd);
	virtual int get_mp_max_write(int *maxwritep, db_timeout_t *sleepp);
	virtual int set_mp_max_write(int maxwrite, db_timeout_t sleep);
	virtual int get_mp_pagesize(uint32_t *pagesizep);
	virtual int set_mp_pagesize(uint32_t pagesize);
	virtual int get_mp_tablesize(uint32_t *tablesizep);
	virtual int set_mp_tablesize(uint32_t tablesize);
	virtual void get_msgcall(message_fcn_type *fnp);
	virtual void set_msgcall(message_fcn_type fn);
	virtual void get_msgfile(FILE **filep);
	virtual void set_msgfile(FILE *file);
	virtual int set_paniccall(paniccall_fcn_type fn);
	virtual int set_rpc_server(void *client, char *host, long tsec,
	    long ssec, uint32_t flags);
	virtual int get_shm_key(long *shm_keyp);
	virtual int set_shm_key(long shm_key);
	virtual int get_timeout(db_timeout_t *timeoutp, uint32_t flags);
	virtual int set_timeout(db_timeout_t timeout, uint32_t flags);
	virtual int get_tmp_dir(const char **dirp);
	virtual int set_tmp_dir(const char *dir);
	virtual int get_tx_max(uint32_t *maxp);
	virtual int set_tx_max(uint32_t max);
	virtual int get_app_dispatch(app_dispatch_fcn_type *fnp);
	virtual int set_app_dispatch(app_dispatch_fcn_type fn);
	virtual int get_tx_timestamp(time_t *timestampp);
	virtual int set_tx_timestamp(time_t *timestamp);
	virtual int get_verbose(uint32_t which, int *onoffp);
	virtual int set_verbose(uint32_t which, int onoff);
	virtual std::ostream *get_error_stream();
	virtual void set_error_stream(std::ostream *stream);
	virtual std::ostream *get_message_stream();
	virtual void set_message_stream(std::ostream *stream);
	virtual int lock_detect(uint32_t flags, uint32_t atype, int *aborted);
	virtual int lock_get(uint32_t locker, uint32_t flags, Dbt *obj,
	    db_lockmode_t mode, DbLock *lock);
	virtual int lock_id(uint32_t *idp);
	virtual int lock_id_free(uint32_t id);
	virtual int lock_put(DbLock *lock);
	virtual int lock_stat(DB_LOCK_STAT **statp, uint32_t flags);
	virtual int lock_stat_print(uint32_t flags);
	// Takes the C request records as they are, unlike lock_get, which works with a Dbt and a
	// DbLock. An object to be locked therefore goes in as a DBT, which Dbt::get_DBT supplies.
	virtual int lock_vec(uint32_t locker, uint32_t flags, DB_LOCKREQ list[],
	    int nlist, DB_LOCKREQ **elistp);
	virtual int log_archive(char ***listp, uint32_t flags);
	virtual int log_cursor(DbLogc **cursorp, uint32_t flags);
	virtual int log_file(DbLsn *lsn, char *namep, size_t len);
	virtual int log_flush(const DbLsn *lsn);
	virtual int log_get_config(uint32_t which, int *onoffp);
	virtual int log_put(DbLsn *lsn, const Dbt *data, uint32_t flags);
	virtual int log_printf(DbTxn *txn, const char *format, ...)
	    __attribute__((format(printf, 3, 4)));
	virtual int log_set_config(uint32_t which, int onoff);
	virtual int log_stat(DB_LOG_STAT **statp, uint32_t flags);
	virtual int log_stat_print(uint32_t flags);
	virtual int memp_fcreate(DbMpoolFile **dbmfp, uint32_t flags);
	virtual int memp_register(int ftype, pgin_fcn_type pgin,
	    pgout_fcn_type pgout);
	virtual int memp_stat(DB_MPOOL_STAT **gsp, DB_MPOOL_FSTAT ***fsp,
	    uint32_t flags);
	virtual int memp_stat_print(uint32_t flags);
	virtual int memp_sync(DbLsn *lsn);
	virtual int memp_trickle(int pct, int *nwrotep);
	virtual int mutex_alloc(uint32_t flags, db_mutex_t *mutexp);
	virtual int mutex_free(db_mutex_t mutex);
	virtual int mutex_get_align(uint32_t *alignp);
	virtual int mutex_get_increment(uint32_t *incrementp);
	virtual int mutex_get_max(uint32_t *maxp);
	virtual int mutex_get_tas_spins(uint32_t *spinsp);
	virtual int mutex_lock(db_mutex_t mutex);
	virtual int mutex_set_align(uint32_t align);
	virtual int mutex_set_increment(uint32_t increment);
	virtual int mutex_set_max(uint32_t max);
	virtual int mutex_set_tas_spins(uint32_t spins);
	virtual int mutex_stat(DB_MUTEX_STAT **statp, uint32_t flags);
	virtual int mutex_stat_print(uint32_t flags);
	virtual int mutex_unlock(db_mutex_t mutex);
	virtual int txn_begin(DbTxn *pid, DbTxn **tid, uint32_t flags);
	virtual int txn_checkpoint(uint32_t kbyte, uint32_t min,
	    uint32_t flags);
	// The caller supplies the array, with room for count entries, and learns through retp how many
	// were filled. Each transaction returned is a DbTxn like any other and has to be ended by its
	// own abort, commit or discard.
	virtual int txn_recover(DbPreplist *preplist, uint32_t count,
	    uint32_t *retp, uint32_t flags);
	virtual int txn_stat(DB_TXN_STAT **statp, uint32_t flags);
	virtual int txn_stat_print(uint32_t flags);
	virtual int rep_elect(uint32_t nsites, uint32_t nvotes, uint32_t flags);
	virtual int rep_flush();
	virtual int rep_process_message(Dbt *control, Dbt *rec, int id,
	    DbLsn *ret_lsnp);
	virtual int rep_start(Dbt *cookie, uint32_t flags);
	virtual int rep_stat(DB_REP_STAT **statp, uint32_t flags);
	virtual int rep_stat_print(uint32_t flags);
	virtual int rep_get_clockskew(uint32_t *fastp, uint32_t *slowp);
	virtual int rep_set_clockskew(uint32_t fast, uint32_t slow);
	virtual int rep_get_limit(uint32_t *gbytesp, uint32_t *bytesp);
	virtual int rep_set_limit(uint32_t gbytes, uint32_t bytes);
	virtual int rep_set_transport(int myid, rep_send_fcn_type fn);
	virtual int rep_set_request(uint32_t min, uint32_t max);
	virtual int rep_get_request(uint32_t *minp, uint32_t *maxp);
	virtual int get_thread_count(uint32_t *countp);
	virtual int set_thread_count(uint32_t count);
	virtual int get_thread_id_fn(thread_id_fcn_type *fnp);
	virtual int set_thread_id(thread_id_fcn_type fn);
	virtual int get_thread_id_string_fn(thread_id_string_fcn_type *fnp);
	virtual int set_thread_id_string(thread_id_string_fcn_type fn);
	virtual int rep_set_config(uint32_t which, int onoff);
	virtual int rep_get_config(uint32_t which, int *onoffp);
	virtual int rep_sync(uint32_t flags);
	virtual int rep_get_nsites(uint32_t *nsitesp);
	virtual int rep_set_nsites(uint32_t nsites);
	virtual int rep_get_priority(uint32_t *priorityp);
	virtual int rep_set_priority(uint32_t priority);
	virtual int rep_get_timeout(int which, uint32_t *timeoutp);
	virtual int rep_set_timeout(int which, uint32_t timeout);
	virtual int repmgr_add_remote_site(const char *host, uint16_t port,
	    int *eidp, uint32_t flags);
	virtual int repmgr_get_ack_policy(int *policyp);
	virtual int repmgr_set_ack_policy(int policy);
	virtual int repmgr_set_local_site(const char *host, uint16_t port,
	    uint32_t flags);
	virtual int repmgr_site_list(uint32_t *countp, DB_REPMGR_SITE **listp);
	virtual int repmgr_start(int nthreads, uint32_t flags);
	virtual int repmgr_stat(DB_REPMGR_STAT **statp, uint32_t flags);
	virtual int repmgr_stat_print(uint32_t flags);
	// Naming the type as struct __env declares it on the spot, so the pointer can be passed around
	// without the definition of the struct.
	virtual struct __env *get_ENV();
	virtual DB_ENV *get_DB_ENV();
	virtual const DB_ENV *get_const_DB_ENV() const;

	static DbEnv *get_DbEnv(DB_ENV *dbenv);
	static const DbEnv *get_const_DbEnv(const DB_ENV *dbenv);
	static DbEnv *wrap_DB_ENV(DB_ENV *dbenv);
	static char *version(int *major, int *minor, int *patch);
	static const char *strerror(int error);
	static int log_compare(const DbLsn *lsn0, const DbLsn *lsn1);
	uint32_t get_create_flags() const { return (construct_flags_); }

	/* Reporting: throws by the policy, or returns. */
	static void runtime_error(DbEnv *env, const char *caller, int error,
	    int policy);
	// A separate entry because the exception for a small buffer carries the Dbt itself, which an
	// error code alone cannot convey. Under the return-code policy it comes back to the caller,
	// which then still has to return its code.
	static void runtime_error_dbt(DbEnv *env, const char *caller, Dbt *dbt,
	    int policy);
	// Carries the details of the refused request that DbLockNotGrantedException gives out through
	// get_op, get_mode, get_obj, get_lock and get_index. The lock comes by value, so the exception
	// does not depend on the caller's DbLock staying alive.
	static void runtime_error_lock_get(DbEnv *env, const char *caller,
	    int error, db_lockop_t op, db_lockmode_t mode, Dbt *obj,
	    DbLock lock, int index, int policy);

	/* C-linkage trampolines reach these; not for applications. */
	static void _feedback_intercept(DB_ENV *dbenv, int opcode, int pct);
	// The intercepts are public because functions with C linkage cannot be members and so have no
	// access to private ones. They are static and take the DB_ENV, since that handle is all the C
	// layer passes. Those returning void have no way to tell the C code that the callback threw.
	static void _paniccall_intercept(DB_ENV *dbenv, int error);
	static void _event_func_intercept(DB_ENV *dbenv, uint32_t event,
	    void *info);
	static int _app_dispatch_intercept(DB_ENV *dbenv, DBT *dbt,
	    DB_LSN *lsn, db_recops op);
	static int _isalive_intercept(DB_ENV *dbenv, db_pid_t pid,
	    db_threadid_t thrid, uint32_t flags);
	static int _rep_send_intercept(DB_ENV *dbenv, const DBT *cntrl,
	    const DBT *data, const DB_LSN *lsn, int id, uint32_t flags);
	static void _thread_id_intercept(DB_ENV *dbenv, db_pid_t *pidp,
	    db_threadid_t *thridp);
	static char *_thread_id_string_intercept(DB_ENV *dbenv, db_pid_t pid,
	    db_threadid_t thrid, char *buf);
	static void _stream_error_function(const DB_ENV *dbenv,
	    const char *prefix, const char *message);
	static void _stream_message_function(const DB_ENV *dbenv,
	    const char *message);

private:
	// Takes a C handle that already exists. Being private, it is out of reach for applications,
	// which wrap such a handle through wrap_DB_ENV.
	DbEnv(DB_ENV *dbenv, uint32_t flags);
	// Not copyable, since two objects would then hold the same C handle in imp_ and each would
	// take itself to be the one that ends it.
	DbEnv(const DbEnv &) = delete;
	DbEnv &operator=(const DbEnv &) = delete;
	int initialize(DB_ENV *dbenv);
	void cleanup();
	int error_policy() const;

	DB_ENV *imp_;
	// A constructor cannot return a code, and an object made with DB_CXX_RETURN_CODES may not
	// throw, so the object itself has to keep the code of a failed construction.
	int construct_error_;
	uint32_t construct_flags_;
	std::ostream *error_stream_;
	std::ostream *message_stream_;
	// The C handle can store only C functions, so it gets a trampoline while the application's
	// function is kept here. On a call, the trampoline passes the DB_ENV to the matching
	// intercept, which finds this object and calls the pointer. There is one slot per kind, so a
	// second setting replaces the first.
	app_dispatch_fcn_type app_dispatch_callback_;
	isalive_fcn_type isalive_callback_;
	error_fcn_type error_callback_;
	feedback_fcn_type feedback_callback_;
	message_fcn_type message_callback_;
	paniccall_fcn_type paniccall_callback_;
	event_notify_fcn_type event_func_callback_;
	rep_send_fcn_type rep_send_callback_;
	thread_id_fcn_type thread_id_callback_;
	thread_id_string_fcn_type thread_id_string_callback_;
};

/* -------------------------------------------------------------------------
 * DbMpoolFile: a file in the buffer pool, made by DbEnv::memp_fcreate and
 * ended (and deleted) by close.
 */
class DB_EXPORT DbMpoolFile {
	friend class Db;
	friend class DbEnv;

public:
	// The object is gone after this call, so the pointer from memp_fcreate must not be used again,
	// not even to ask for the reason of a failure.
	int close(uint32_t flags);
	int get(db_pgno_t *pgnoaddr, DbTxn *txn, uint32_t flags, void *pagep);
	int get_clear_len(uint32_t *lenp);
	int get_fileid(uint8_t *fileid);
	int get_flags(uint32_t *flagsp);
	int get_ftype(int *ftypep);
	int get_last_pgno(db_pgno_t *pgnop);
	int get_lsn_offset(int32_t *offsetp);
	int get_maxsize(uint32_t *gbytesp, uint32_t *bytesp);
	// Takes the C record, as set_pgcookie does. A Dbt does not convert to it by itself, because
	// its base is private; pass the result of get_DBT.
	int get_pgcookie(DBT *dbt);
	int get_priority(DB_CACHE_PRIORITY *priorityp);
	int open(const char *file, uint32_t flags, int mode, size_t pagesize);
	int put(void *pgaddr, DB_CACHE_PRIORITY priority, uint32_t flags);
	int set_clear_len(uint32_t len);
	int set_fileid(uint8_t *fileid);
	int set_flags(uint32_t flags, int onoff);
	int set_ftype(int ftype);
	int set_lsn_offset(int32_t offset);
	int set_maxsize(uint32_t gbytes, uint32_t bytes);
	int set_pgcookie(DBT *dbt);
	int set_priority(DB_CACHE_PRIORITY priority);
	int sync();

	virtual DB_MPOOLFILE *get_DB_MPOOLFILE();
	virtual const DB_MPOOLFILE *get_const_DB_MPOOLFILE() const;

protected:
	// With the destructor protected and the constructor private, applications can neither delete
	// such an object nor declare one. That leaves close as the way to end it.
	virtual ~DbMpoolFile();

private:
	DbMpoolFile();
	DbMpoolFile(const DbMpoolFile &) = delete;
	DbMpoolFile &operator=(const DbMpoolFile &) = delete;

	DB_MPOOLFILE *imp_;
};

/* -------------------------------------------------------------------------
 * DbLogc: the C log cursor itself, from DbEnv::log_cursor to close.
 */
class DB_EXPORT DbLogc : protected DB_LOGC {
	friend class DbEnv;

public:
	int close(uint32_t flags);
	int get(DbLsn *lsn, Dbt *data, uint32_t flags);
	int version(uint32_t *versionp, uint32_t flags);
	DbLogc &operator=(const DbLogc &that);

private:
	// Never constructed: the object is the cursor the C layer made, seen under this type. A field
	// or virtual method added to the class would have no memory behind it and would never be
	// initialised.
	DbLogc() = delete;
	// Private so that an application cannot delete a cursor whose memory belongs to the C layer;
	// close gives it back.
	~DbLogc();
	DbLogc(const DbLogc &) = delete;
};

/* -------------------------------------------------------------------------
 * Db: a database handle.  The virtual methods keep their slot order.
 */
class DB_EXPORT Db {
	friend class DbEnv;

public:
	Db(DbEnv *dbenv, uint32_t flags);
	virtual ~Db();

	virtual int associate(DbTxn *txn, Db *secondary,
	    associate_fcn_type callback, uint32_t flags);
	virtual int associate_foreign(Db *secondary,
	    associate_foreign_fcn_type callback, uint32_t flags);
	virtual int close(uint32_t flags);
	virtual int compact(DbTxn *txn, Dbt *start, Dbt *stop,
	    DB_COMPACT *c_data, uint32_t flags, Dbt *end);
	virtual int cursor(DbTxn *txn, Dbc **cursorp, uint32_t flags);
	virtual int del(DbTxn *txn, Dbt *key, uint32_t flags);
	virtual void err(int error, const char *format, ...)
	    __attribute__((format(printf, 3, 4)));
	virtual void errx(const char *format, ...)
	    __attribute__((format(printf, 2, 3)));
	virtual int exists(DbTxn *txn, Dbt *key, uint32_t flags);
	virtual int fd(int *fdp);
	virtual int get(DbTxn *txn, Dbt *key, Dbt *data, uint32_t flags);
	virtual int get_alloc(db_malloc_fcn_type *mallocp,
	    db_realloc_fcn_type *reallocp, db_free_fcn_type *freep);
	virtual int get_append_recno(append_recno_fcn_type *fnp);
	virtual int get_bt_compare(bt_compare_fcn_type *fnp);
	virtual int get_bt_compress(bt_compress_fcn_type *compressp,
	    bt_decompress_fcn_type *decompressp);
	virtual int get_bt_minkey(uint32_t *minkeyp);
	virtual int get_bt_prefix(bt_prefix_fcn_type *fnp);
	virtual int get_byteswapped(int *isswapped);
	virtual int get_cachesize(uint32_t *gbytesp, uint32_t *bytesp,
	    int *ncachep);
	virtual int get_create_dir(const char **dirp);
	virtual int get_dbname(const char **filenamep, const char **dbnamep);
	virtual int get_dup_compare(dup_compare_fcn_type *fnp);
	virtual int get_encrypt_flags(uint32_t *flagsp);
	virtual void get_errcall(error_fcn_type *fnp);
	virtual void get_errfile(FILE **filep);
	virtual void get_errpfx(const char **pfxp);
	virtual int get_feedback(db_feedback_fcn_type *fnp);
	virtual int get_flags(uint32_t *flagsp);
	virtual int get_h_compare(h_compare_fcn_type *fnp);
	virtual int get_h_ffactor(uint32_t *ffactorp);
	virtual int get_h_hash(h_hash_fcn_type *fnp);
	virtual int get_h_nelem(uint32_t *nelemp);
	virtual int get_lorder(int *lorderp);
	virtual void get_msgcall(message_fcn_type *fnp);
	virtual void get_msgfile(FILE **filep);
	virtual int get_multiple();
	virtual int get_open_flags(uint32_t *flagsp);
	virtual int get_pagesize(uint32_t *pagesizep);
	virtual int get_partition_callback(uint32_t *partsp,
	    db_partition_fcn_type *fnp);
	virtual int get_partition_dirs(const char ***dirsp);
	// The keys are read as an array of Dbt, and stepping from one to the next uses sizeof(Dbt).
	// This holds only while Dbt is exactly as large as DBT.
	virtual int get_partition_keys(uint32_t *partsp, Dbt **keysp);
	virtual int get_priority(DB_CACHE_PRIORITY *priorityp);
	virtual int get_q_extentsize(uint32_t *extentsizep);
	virtual int get_re_delim(int *delimp);
	virtual int get_re_len(uint32_t *lenp);
	virtual int get_re_pad(int *padp);
	virtual int get_re_source(const char **sourcep);
	virtual int get_transactional();
	virtual int get_type(DBTYPE *dbtype);
	virtual int join(Dbc **curslist, Dbc **dbcp, uint32_t flags);
	virtual int key_range(DbTxn *txn, Dbt *key, __key_range *range,
	    uint32_t flags);
	virtual int open(DbTxn *txn, const char *file, const char *database,
	    DBTYPE type, uint32_t flags, int mode);
	virtual int pget(DbTxn *txn, Dbt *key, Dbt *pkey, Dbt *data,
	    uint32_t flags);
	virtual int put(DbTxn *txn, Dbt *key, Dbt *data, uint32_t flags);
	virtual int remove(const char *file, const char *database,
	    uint32_t flags);
	virtual int rename(const char *file, const char *database,
	    const char *newname, uint32_t flags);
	virtual int set_alloc(db_malloc_fcn_type mallocf,
	    db_realloc_fcn_type reallocf, db_free_fcn_type freef);
	virtual void set_app_private(void *value);
	virtual int set_append_recno(append_recno_fcn_type fn);
	virtual int set_bt_compare(bt_compare_fcn_type fn);
	// The function goes to the C layer as it is and sees DB and DBT, so no intercept stands
	// between it and the C code, and no exception may leave it. A bare NULL fits both overloads
	// and does not compile; cast it to one of the two types. The same holds for the other setters
	// that come in pairs.
	virtual int set_bt_compare(db_bt_compare_c_type fn);
	virtual int set_bt_compress(bt_compress_fcn_type compress,
	    bt_decompress_fcn_type decompress);
	virtual int set_bt_minkey(uint32_t minkey);
	virtual int set_bt_prefix(bt_prefix_fcn_type fn);
	virtual int set_bt_prefix(db_bt_prefix_c_type fn);
	virtual int set_cachesize(uint32_t gbytes, uint32_t bytes, int ncache);
	virtual int set_create_dir(const char *dir);
	virtual int set_dup_compare(dup_compare_fcn_type fn);
	virtual int set_dup_compare(db_dup_compare_c_type fn);
	virtual int set_encrypt(const char *passwd, uint32_t flags);
	// The callback's first argument is a DbEnv, and Db has no field for it: the error, message and
	// panic callbacks and both streams are kept in DbEnv. A function set through one database
	// therefore serves the whole environment and replaces what was set there before.
	virtual void set_errcall(error_fcn_type fn);
	virtual void set_errfile(FILE *file);
	virtual void set_errpfx(const char *pfx);
	virtual int set_feedback(db_feedback_fcn_type fn);
	virtual int set_flags(uint32_t flags);
	virtual int set_h_compare(h_compare_fcn_type fn);
	virtual int set_h_compare(db_h_compare_c_type fn);
	virtual int set_h_ffactor(uint32_t ffactor);
	virtual int set_h_hash(h_hash_fcn_type fn);
	virtual int set_h_hash(db_h_hash_c_type fn);
	virtual int set_h_nelem(uint32_t nelem);
	virtual int set_lorder(int lorder);
	virtual void set_msgcall(message_fcn_type fn);
	virtual void set_msgfile(FILE *file);
	virtual int set_pagesize(uint32_t pagesize);
	virtual int set_paniccall(paniccall_fcn_type fn);
	virtual int set_partition(uint32_t parts, Dbt *keys,
	    db_partition_fcn_type fn);
	virtual int set_partition_dirs(const char **dirs);
	virtual int set_priority(DB_CACHE_PRIORITY priority);
	virtual int set_q_extentsize(uint32_t extentsize);
	virtual int set_re_delim(int delim);
	virtual int set_re_len(uint32_t len);
	virtual int set_re_pad(int pad);
	virtual int set_re_source(const char *source);
	virtual int sort_multiple(Dbt *key, Dbt *data, uint32_t flags);
	virtual int stat(DbTxn *txn, void *sp, uint32_t flags);
	virtual int stat_print(uint32_t flags);
	virtual int sync(uint32_t flags);
	virtual int truncate(DbTxn *txn, uint32_t *countp, uint32_t flags);
	virtual int upgrade(const char *name, uint32_t flags);
	// Only the forward declarations of iosfwd are included here, so code that passes a real stream
	// has to include the stream header itself.
	virtual int verify(const char *file, const char *database,
	    std::ostream *outfile, uint32_t flags);
	virtual void *get_app_private() const;
	virtual std::ostream *get_error_stream();
	virtual void set_error_stream(std::ostream *stream);
	virtual std::ostream *get_message_stream();
	virtual void set_message_stream(std::ostream *stream);
	virtual DbEnv *get_env();
	virtual DbMpoolFile *get_mpf();
	virtual struct __env *get_ENV();
	virtual DB *get_DB();
	virtual const DB *get_const_DB() const;

	static Db *get_Db(DB *db);
	static const Db *get_const_Db(const DB *db);
	uint32_t get_create_flags() const { return (construct_flags_); }

	/* C-linkage trampolines reach these; not for applications. */
	static int _append_recno_intercept(DB *db, DBT *data, db_recno_t recno);
	static int _associate_intercept(DB *db, const DBT *key,
	    const DBT *data, DBT *retval);
	static int _associate_foreign_intercept(DB *db, const DBT *key,
	    DBT *data, const DBT *fkey, int *changed);
	static int _bt_compare_intercept(DB *db, const DBT *a, const DBT *b);
	static int _bt_compress_intercept(DB *db, const DBT *prevkey,
	    const DBT *prevdata, const DBT *key, const DBT *data, DBT *dest);
	static int _bt_decompress_intercept(DB *db, const DBT *prevkey,
	    const DBT *prevdata, DBT *compressed, DBT *destkey,
	    DBT *destdata);
	// The C code takes the result as a length whatever happens in the callback, so an exception
	// cannot be signalled through it. The partition and hash intercepts below are in the same
	// position, whereas the compression ones return an int that can carry an error.
	static size_t _bt_prefix_intercept(DB *db, const DBT *a, const DBT *b);
	static uint32_t _db_partition_intercept(DB *db, DBT *key);
	static int _dup_compare_intercept(DB *db, const DBT *a, const DBT *b);
	static void _feedback_intercept(DB *db, int opcode, int pct);
	static int _h_compare_intercept(DB *db, const DBT *a, const DBT *b);
	static uint32_t _h_hash_intercept(DB *db, const void *bytes,
	    uint32_t len);

private:
	Db(const Db &) = delete;
	Db &operator=(const Db &) = delete;
	void cleanup();
	int error_policy();
	int refuse(const char *caller);
	// The common end of the methods: it gets the code of the C call and the name of the method,
	// which is what the text of an exception starts with.
	int finish(int ret, const char *caller);

	DB *imp_;
	// A plain pointer, so the DbEnv has to outlive the Db. Declaring the environment first and the
	// database after it gives that order, since local objects are destroyed in reverse.
	DbEnv *dbenv_;
	DbMpoolFile *mpf_;
	int construct_error_;
	uint32_t flags_;
	// Kept because the constructor flags hold DB_CXX_RETURN_CODES, which decides between codes and
	// exceptions for the object's whole life. get_create_flags returns them unchanged.
	uint32_t construct_flags_;

	append_recno_fcn_type append_recno_callback_;
	associate_fcn_type associate_callback_;
	associate_foreign_fcn_type associate_foreign_callback_;
	bt_compare_fcn_type bt_compare_callback_;
	// This and the decompression callback are set in one call of set_bt_compress and have to
	// match: what one writes, the other must be able to read back.
	bt_compress_fcn_type bt_compress_callback_;
	bt_decompress_fcn_type bt_decompress_callback_;
	bt_prefix_fcn_type bt_prefix_callback_;
	db_partition_fcn_type db_partition_callback_;
	dup_compare_fcn_type dup_compare_callback_;
	db_feedback_fcn_type feedback_callback_;
	h_compare_fcn_type h_compare_callback_;
	h_hash_fcn_type h_hash_callback_;
};

/* -------------------------------------------------------------------------
 * Dbc: the C cursor itself; Db::cursor, Db::join and dup hand it out,
 * close gives it back.
 */
class DB_EXPORT Dbc : protected DBC {
	friend class Db;

public:
	// Gives the cursor back to the C layer, after which the pointer is dead. As there is no
	// destructor to call, a cursor that is not closed stays open.
	int close();
	int cmp(Dbc *other_csr, int *result, uint32_t flags);
	int count(db_recno_t *countp, uint32_t flags);
	int del(uint32_t flags);
	// The new cursor is independent of this one and needs a close of its own.
	int dup(Dbc **cursorp, uint32_t flags);
	int get(Dbt *key, Dbt *data, uint32_t flags);
	int get_priority(DB_CACHE_PRIORITY *priorityp);
	int pget(Dbt *key, Dbt *pkey, Dbt *data, uint32_t flags);
	int put(Dbt *key, Dbt *data, uint32_t flags);
	int set_priority(DB_CACHE_PRIORITY priority);

private:
	// As with DbLogc, no constructor ever runs, because Db and dup hand out the C layer's own
	// cursor under this type. The class must therefore stay without fields and virtual methods.
	Dbc() = delete;
	~Dbc();
	Dbc(const Dbc &) = delete;
	Dbc &operator=(const Dbc &) = delete;
};

/* -------------------------------------------------------------------------
 * DbTxn: a transaction.  It ends in its own abort, commit or discard,
 * which delete it, and the objects of its unresolved children with it.
 */
class DB_EXPORT DbTxn {
	friend class DbEnv;

public:
	// Deletes this object and those of children that are still unresolved. If a parent with one
	// open child is aborted, both DbTxn pointers are dead afterwards, and ending the child as well
	// would touch freed memory.
	int abort();
	int commit(uint32_t flags);
	int discard(uint32_t flags);
	uint32_t id();
	int get_name(const char **namep);
	// Does not end the transaction: the object stays and still needs a commit, abort or discard.
	// gid must point to DB_GID_SIZE bytes, the size that DbPreplist gives back on recovery.
	int prepare(uint8_t *gid);
	int set_name(const char *name);
	int set_timeout(db_timeout_t timeout, uint32_t flags);

	virtual DB_TXN *get_DB_TXN();
	virtual const DB_TXN *get_const_DB_TXN() const;

	static DbTxn *get_DbTxn(DB_TXN *txn);
	static const DbTxn *get_const_DbTxn(const DB_TXN *txn);
	static DbTxn *wrap_DB_TXN(DB_TXN *txn);

	void add_child_txn(DbTxn *kid);
	// A child that ends before its parent has to leave the parent's list before its object is
	// deleted. Otherwise the parent's end would delete the same object a second time.
	void remove_child_txn(DbTxn *kid);
	void set_parent(DbTxn *parent);

private:
	explicit DbTxn(DbTxn *parent);
	DbTxn(DB_TXN *txn, DbTxn *parent);
	// Private, so a DbTxn cannot be a local variable or be deleted by an application, and its end
	// always passes through a method that also resolves the C transaction.
	virtual ~DbTxn();
	DbTxn(const DbTxn &) = delete;
	DbTxn &operator=(const DbTxn &) = delete;
	// The environment comes in as an argument because DbTxn keeps no pointer to one.
	int finish(int ret, const char *caller, DbEnv *env);

	DB_TXN *imp_;
	DbTxn *parent_txn_;
	struct {
		// Head of a doubly linked tail queue, threaded through the children's child_entry_. In an
		// empty queue this is NULL and tqh_last points back at this field, so the list works only
		// after being initialised. The head thus holds an address inside its own object, one more
		// reason why a DbTxn cannot be copied.
		DbTxn *tqh_first;
		// Points to the link that ends the list, so appending needs no walk. With children A and
		// then B, tqh_first is A, A's tqe_next is B, and this holds the address of B's tqe_next.
		DbTxn **tqh_last;
	} children_;
	struct {
		DbTxn *tqe_next;
		// Points to the link that leads here, not to the previous child: the tqe_next of the one
		// before, or tqh_first for the first child. An entry in the middle can so be unlinked
		// without a search. Removing the last one must also move tqh_last back.
		DbTxn **tqe_prev;
	} child_entry_;
};

/* -------------------------------------------------------------------------
 * DbSequence: a sequence of a database.
 */
class DB_EXPORT DbSequence {
public:
	DbSequence(Db *db, uint32_t flags);
	// Public, unlike that of DbTxn or DbMpoolFile: the application owns a DbSequence and may
	// declare it as a local variable or delete it.
	virtual ~DbSequence();

	int open(DbTxn *txnid, Dbt *key, uint32_t flags);
	int initial_value(int64_t value);
	int close(uint32_t flags);
	int remove(DbTxn *txnid, uint32_t flags);
	int stat(DB_SEQUENCE_STAT **sp, uint32_t flags);
	int stat_print(uint32_t flags);
	int get(DbTxn *txnid, int32_t delta, int64_t *retp, uint32_t flags);
	int get_cachesize(int32_t *sizep);
	int set_cachesize(int32_t size);
	int get_flags(uint32_t *flagsp);
	int set_flags(uint32_t flags);
	int get_range(int64_t *minp, int64_t *maxp);
	int set_range(int64_t min, int64_t max);
	Db *get_db();
	// The result points into this object, to key_, so it is good only as long as the sequence
	// object exists, and a later call may change what it shows. Copy the Dbt, and its bytes if
	// needed, to keep them longer.
	Dbt *get_key();

	virtual DB_SEQUENCE *get_DB_SEQUENCE();
	virtual const DB_SEQUENCE *get_const_DB_SEQUENCE() const;

	static DbSequence *get_DbSequence(DB_SEQUENCE *seq);
	static const DbSequence *get_const_DbSequence(const DB_SEQUENCE *seq);
	static DbSequence *wrap_DB_SEQUENCE(DB_SEQUENCE *seq);

private:
	explicit DbSequence(DB_SEQUENCE *seq);
	DbSequence(const DbSequence &) = delete;
	DbSequence &operator=(const DbSequence &) = delete;
	// The object stores no DbEnv, so the environment for finish has to be found by way of the
	// handle. The result may differ from the DbEnv made last, which decides only the error policy.
	DbEnv *env_of() const;
	int finish(int ret, const char *caller, DbEnv *env);

	DB_SEQUENCE *imp_;
	Dbt key_;
};

#endif /* !KESTREL48D_CXX_H */
