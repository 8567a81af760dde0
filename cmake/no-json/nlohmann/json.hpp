// Found before the real header by the sources of editor/, whose answers
// are plain structures in byte offsets: the protocol's JSON is lsp/'s.
#error "editor/ knows no JSON: give lsp/ a typed answer, and let lsp/protocol.h encode it"
