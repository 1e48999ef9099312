/*
 * os/os_addrinfo.cpp --
 *	Host-name resolution for the replication manager: one IPv4 stream
 *	address for a host name and port, in memory of this library so that
 *	__os_freeaddrinfo releases it with __os_free.
 */
#include "kdb_int.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

/* The C error number for a resolver failure. */
static int
gai_errno(int gai)
{
	switch (gai) {
	case EAI_SYSTEM:
		return (__os_get_syserr());
	case EAI_AGAIN:
		return (EAGAIN);
	case EAI_MEMORY:
		return (ENOMEM);
	case EAI_FAMILY:
	case EAI_SOCKTYPE:
	case EAI_BADFLAGS:
		return (EINVAL);
	default:
		return (EFAULT);
	}
}

/*
 * __os_getaddrinfo --
 *	Resolve nodename (a dotted IPv4 address needs no lookup; an empty or
 *	null name is the any-address) and port into one address entry.  The
 *	service and hints arguments are not used.
 */
int
__os_getaddrinfo(ENV *env, const char *nodename, unsigned int port,
    const char *servname, const ADDRINFO *hints, ADDRINFO **res)
{
	struct addrinfo ask, *found;
	struct sockaddr_in sin;
	ADDRINFO *ai;
	int gai, ret;

	(void)servname;
	(void)hints;
	*res = NULL;
	ai = NULL;
	memset(&sin, 0, sizeof(sin));
	sin.sin_family = AF_INET;

	if (nodename != NULL && nodename[0] != '\0' &&
	    inet_pton(AF_INET, nodename, &sin.sin_addr) != 1) {
		memset(&ask, 0, sizeof(ask));
		ask.ai_family = AF_INET;
		ask.ai_socktype = SOCK_STREAM;
		if ((gai = getaddrinfo(nodename, NULL, &ask, &found)) != 0) {
			ret = gai_errno(gai);
			__db_err_system(env, ret,
			    "%s(%u): host lookup failed", nodename, port);
			return (ret);
		}
		memcpy(&sin.sin_addr,
		    &((struct sockaddr_in *)found->ai_addr)->sin_addr,
		    sizeof(sin.sin_addr));
		freeaddrinfo(found);
	}
	sin.sin_port = htons((uint16_t)port);

	if ((ret = __os_calloc(env, 1, sizeof(ADDRINFO), &ai)) != 0)
		return (ret);
	ai->ai_family = AF_INET;
	ai->ai_socktype = SOCK_STREAM;
	ai->ai_protocol = IPPROTO_TCP;
	ai->ai_addrlen = sizeof(sin);
	if ((ret = __os_malloc(env, sizeof(sin), &ai->ai_addr)) != 0) {
		__os_free(env, ai);
		return (ret);
	}
	memcpy(ai->ai_addr, &sin, sizeof(sin));
	*res = ai;
	return (0);
}

/*
 * __os_freeaddrinfo --
 *	Free a list made by __os_getaddrinfo.
 */
void
__os_freeaddrinfo(ENV *env, ADDRINFO *ai)
{
	ADDRINFO *next;

	for (; ai != NULL; ai = next) {
		next = ai->ai_next;
		__os_free(env, ai->ai_canonname);
		__os_free(env, ai->ai_addr);
		__os_free(env, ai);
	}
}
