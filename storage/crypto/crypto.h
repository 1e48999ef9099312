#ifndef KDB_CRYPTO_CRYPTO_H
#define KDB_CRYPTO_CRYPTO_H

#endif
