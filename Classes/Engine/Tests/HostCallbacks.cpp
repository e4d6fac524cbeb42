// The host's callback that the entry points make; these tests run no host.
void HostNotifyGraphicsInited() {}
