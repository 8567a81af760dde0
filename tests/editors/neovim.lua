-- Drives Neovim's own language client through the installed file-type
-- plugin: the diagnostics of a source, then after an edit, a completion, a
-- quick fix and a hover. Writes what it sees to $TARNKEY_OUT, a line each.
local out = assert(io.open(os.getenv('TARNKEY_OUT'), 'w'))
local function say(...)
  out:write(table.concat({ ... }, ' '), '\n')
  out:flush()
end

local function findings(label)
  local list = vim.diagnostic.get(0)
  table.sort(list, function(a, b)
    if a.lnum ~= b.lnum then return a.lnum < b.lnum end
    return a.col < b.col
  end)
  for _, d in ipairs(list) do
    local severity = d.severity == vim.diagnostic.severity.ERROR and 'error' or 'warning'
    say(label, (d.lnum + 1) .. ':' .. (d.col + 1), severity, d.message)
  end
  return #list
end

local function wait_for(count)
  return vim.wait(10000, function() return #vim.diagnostic.get(0) == count end, 20)
end

-- Waits until a diagnostic of the buffer says `text`, or none does.
local function wait_for_message(text, present)
  return vim.wait(10000, function()
    for _, d in ipairs(vim.diagnostic.get(0)) do
      if d.message:find(text, 1, true) then return present end
    end
    return not present
  end, 20)
end

local function request(method, params)
  local answers = vim.lsp.buf_request_sync(0, method, params, 10000) or {}
  for _, answer in pairs(answers) do
    if answer.result then return answer.result end
  end
  return nil
end

local function position(line, character)
  return { textDocument = vim.lsp.util.make_text_document_params(),
           position = { line = line, character = character } }
end

vim.cmd('edit ' .. os.getenv('TARNKEY_SOURCE'))
say('filetype', vim.bo.filetype)
if not vim.wait(10000, function() return #vim.diagnostic.get(0) > 0 end, 20) then
  say('no diagnostics came')
  vim.cmd('qall!')
end
local count = findings('opened')

-- A misspelling typed into line 2, as typing does: the diagnostics follow.
vim.api.nvim_buf_set_text(0, 1, 3, 1, 5, { 'iu' })
wait_for(count + 1)
count = findings('edited')

-- The actions of the command section, at the action of line 2.
local completion = request('textDocument/completion', position(1, 3))
for _, item in ipairs(completion and completion.items or {}) do
  if item.label == 'quit' then say('completion', item.label, item.detail) end
end

-- The quick fix of the misspelt action of line 3, after the tab, the
-- UTF-8 word and the emoji, applied as the client applies an edit: the
-- error goes.
local client = vim.lsp.get_active_clients({ bufnr = 0 })[1] or vim.lsp.get_active_clients()[1]
local params = { textDocument = vim.lsp.util.make_text_document_params(),
                 range = { start = { line = 2, character = 7 }, ['end'] = { line = 2, character = 7 } },
                 context = { diagnostics = {} } }
local actions = request('textDocument/codeAction', params) or {}
if actions[1] then
  say('fix', actions[1].title)
  vim.lsp.util.apply_workspace_edit(actions[1].edit, client.offset_encoding)
  wait_for(count - 1)
end
findings('fixed')
say('line 3', vim.api.nvim_buf_get_lines(0, 2, 3, false)[1])

-- A hover on the key of line 7.
local hover = request('textDocument/hover', position(6, 1))
if hover then say('hover', (vim.split(hover.contents.value, '\n')[1])) end
say('encoding', client.offset_encoding)

-- What the plugin gives the buffer: completion, K, and the mappings.
say('omnifunc', vim.bo.omnifunc)
for _, lhs in ipairs({ 'K', 'gra', 'gO' }) do
  local mapping = vim.fn.maparg(lhs, 'n', false, true)
  say('mapping', lhs, mapping.buffer == 1 and 'buffer' or 'global', mapping.desc or '')
end

-- Ctrl-X Ctrl-O after "q fo" on a new last line, in the line-edit
-- section, offers the actions of that section that begin so: the buffer's omnifunc is called as insert mode calls it, and what
-- it hands to complete() is kept (headless Neovim shows no menu, and is
-- told that it is in insert mode).
vim.api.nvim_buf_set_lines(0, -1, -1, true, { 'q fo' })
vim.api.nvim_win_set_cursor(0, { vim.api.nvim_buf_line_count(0), 4 })
local completed
local complete, mode = vim.fn.complete, vim.fn.mode
vim.fn.complete = function(_, items) completed = items end
vim.fn.mode = function() return 'i' end
local start = vim.api.nvim_eval(vim.bo.omnifunc .. "(1, '')")
vim.wait(10000, function() return completed ~= nil end, 20)
vim.fn.complete, vim.fn.mode = complete, mode
local offered = {}
for _, item in ipairs(completed or {}) do
  table.insert(offered, type(item) == 'table' and item.word or item)
end
say('omni', start, table.concat(offered, ' '))
vim.api.nvim_buf_set_lines(0, -2, -1, true, {})
wait_for_message("'fo'", false)

-- The quick fix through the mapping, with the cursor at the start of the
-- line rather than on the misspelt action: Neovim sends the line's
-- diagnostics, whose fixes come. The first offered is taken.
vim.ui.select = function(items, _, on_choice) on_choice(items[1], 1) end
vim.api.nvim_buf_set_lines(0, 1, 2, true, { 'q hlep' })
wait_for_message("'hlep'", true)
vim.api.nvim_win_set_cursor(0, { 2, 0 })
vim.cmd('normal gra')
vim.wait(10000, function() return vim.api.nvim_buf_get_lines(0, 1, 2, true)[1] ~= 'q hlep' end, 20)
say('mapped fix', vim.api.nvim_buf_get_lines(0, 1, 2, true)[1])

-- A buffer saved under another name is checked under it: an error typed
-- after the rename is seen.
local dir = vim.fn.fnamemodify(os.getenv('TARNKEY_SOURCE'), ':h')
wait_for_message("'hlep'", false)
vim.cmd('saveas ' .. dir .. '/renamed.tarnkey')
vim.api.nvim_buf_set_lines(0, 1, 2, true, { 'q qiut' })
wait_for_message("'qiut'", true)
findings('renamed')
vim.cmd('write')

-- A buffer without a name, written as a source: checked from then on.
vim.cmd('enew')
vim.api.nvim_buf_set_lines(0, 0, -1, true, { 'x', 'y quit' })
vim.cmd('write ' .. dir .. '/new.tarnkey')
say('new filetype', vim.bo.filetype)
vim.wait(10000, function() return #vim.diagnostic.get(0) > 0 end, 20)
findings('new')

-- A source that starts with a byte-order mark, which Neovim does not send:
-- the same findings as the compiler's (which says that the mark is there).
vim.cmd('edit ' .. dir .. '/bom.tarnkey')
vim.wait(10000, function() return #vim.diagnostic.get(0) > 0 end, 20)
findings('bom')
vim.cmd('qall!')
