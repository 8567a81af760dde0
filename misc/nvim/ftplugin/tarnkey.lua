-- Neovim file-type plugin for tarnkey key binding sources: checks the
-- source as it is typed, with the language server tarnkey-lsp, where it is
-- on the PATH, and gives the buffer what Neovim users expect of a language
-- server: Ctrl-X Ctrl-O completes, K explains the item under the cursor,
-- and the usual mappings show the quick fixes and the outline (see
-- tarnkey-lsp(1); let g:tarnkey_lsp_mappings = 0 keeps the mappings
-- away). Vim's plugin beside it keeps :make.
local buffer = vim.api.nvim_get_current_buf()

if vim.fn.executable('tarnkey-lsp') == 0 then
  if not vim.g.tarnkey_lsp_missing_said then
    vim.g.tarnkey_lsp_missing_said = true
    vim.notify('tarnkey-lsp is not on the PATH, so tarnkey sources are not checked as you '
      .. 'type; install it, or add its directory to the PATH', vim.log.levels.WARN)
  end
  return
end

local config = {
  name = 'tarnkey-lsp',
  cmd = { 'tarnkey-lsp' },
  root_dir = vim.fn.fnamemodify(vim.api.nvim_buf_get_name(buffer), ':p:h'),
}

local client
if vim.lsp.start then
  -- Neovim 0.8 and later: one server for the sources of a directory.
  client = vim.lsp.start(config)
else
  -- Neovim 0.7: one server for every source of the session.
  client = vim.g.tarnkey_lsp_client
  if client == nil or vim.lsp.get_client_by_id(client) == nil then
    client = vim.lsp.start_client(config)
    vim.g.tarnkey_lsp_client = client
  end
  if client ~= nil then
    vim.lsp.buf_attach_client(buffer, client)
  end
end
if client == nil then
  return
end

-- Completion and K for the buffer, where the user has set neither.
if vim.bo[buffer].omnifunc == '' then
  vim.bo[buffer].omnifunc = 'v:lua.vim.lsp.omnifunc'
end
local function map(lhs, rhs, what)
  if vim.fn.maparg(lhs, 'n') == '' or lhs == 'K' then
    vim.keymap.set('n', lhs, rhs, { buffer = buffer, desc = what })
  end
end
if vim.g.tarnkey_lsp_mappings ~= 0 and vim.g.tarnkey_lsp_mappings ~= false then
  map('K', vim.lsp.buf.hover, 'tarnkey: explain the key, action or line under the cursor')
  map('gra', vim.lsp.buf.code_action, 'tarnkey: quick fixes of the line')
  map('<Leader>ca', vim.lsp.buf.code_action, 'tarnkey: quick fixes of the line')
  map('gO', vim.lsp.buf.document_symbol, 'tarnkey: the sections and their bindings')
end

-- A buffer that gets another name (:saveas, :file, :write of a buffer
-- without one) is opened again under it: Neovim 0.7 would send its
-- changes under the new name of a document that the server never saw.
if vim.lsp.start == nil then
  local group = vim.api.nvim_create_augroup('tarnkey_lsp_rename_' .. buffer, { clear = true })
  local old_uri
  vim.api.nvim_create_autocmd('BufFilePre', {
    group = group,
    buffer = buffer,
    callback = function()
      old_uri = vim.uri_from_bufnr(buffer)
    end,
  })
  vim.api.nvim_create_autocmd('BufFilePost', {
    group = group,
    buffer = buffer,
    callback = function()
      local attached = vim.lsp.get_client_by_id(client)
      local uri = vim.uri_from_bufnr(buffer)
      if attached == nil or old_uri == nil or uri == old_uri then
        return
      end
      attached.notify('textDocument/didClose', { textDocument = { uri = old_uri } })
      local lines = vim.api.nvim_buf_get_lines(buffer, 0, -1, true)
      local text = table.concat(lines, '\n')
      if vim.bo[buffer].eol then
        text = text .. '\n'
      end
      attached.notify('textDocument/didOpen', {
        textDocument = {
          uri = uri,
          languageId = 'tarnkey',
          version = vim.lsp.util.buf_versions[buffer] or 0,
          text = text,
        },
      })
    end,
  })
end
