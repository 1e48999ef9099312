/*
 * kestrel48d.h --
 *	The storage engine's public C interface.
 */
#ifndef KESTREL48D_H
#define KESTREL48D_H

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* !KESTREL48D_H */
