-- Neovim file-type plugin for tarnkey key binding sources: checks the
-- source as it is typed, with the language server tarnkey-lsp, where it is
-- on the PATH. Vim's plugin beside it keeps :make.
if vim.fn.executable('tarnkey-lsp') == 0 then
  return
end

local buffer = vim.api.nvim_get_current_buf()
local config = {
  name = 'tarnkey-lsp',
  cmd = { 'tarnkey-lsp' },
  root_dir = vim.fn.fnamemodify(vim.api.nvim_buf_get_name(buffer), ':p:h'),
}

if vim.lsp.start then
  -- Neovim 0.8 and later: one server for the sources of a directory.
  vim.lsp.start(config)
  return
end

-- Neovim 0.7: one server for every source of the session.
local client = vim.g.tarnkey_lsp_client
if client == nil or vim.lsp.get_client_by_id(client) == nil then
  client = vim.lsp.start_client(config)
  vim.g.tarnkey_lsp_client = client
end
if client ~= nil then
  vim.lsp.buf_attach_client(buffer, client)
end
