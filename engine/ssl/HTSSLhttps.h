// Registration of HTTPS: the "secure_tcp" transport, the "https" protocol on
// port 443 and the filters for "https://*" addresses.
#pragma once

// Once per process (later calls answer 0); 1.
int HTSSLhttps_init(int preemptive);
