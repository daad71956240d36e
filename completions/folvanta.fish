# fish completion for folvanta: its commands and options.
set -l commands categories latest list search book downloads get epub

complete -c folvanta -f
complete -c folvanta -n "not __fish_seen_subcommand_from $commands" -a categories -d "print the home page's categories with their books"
complete -c folvanta -n "not __fish_seen_subcommand_from $commands" -a latest -d "print the latest list"
complete -c folvanta -n "not __fish_seen_subcommand_from $commands" -a list -d "print a page of a category's listing"
complete -c folvanta -n "not __fish_seen_subcommand_from $commands" -a search -d "print a page of the title search's results"
complete -c folvanta -n "not __fish_seen_subcommand_from $commands" -a book -d "print a book's title, size, description and download-page link"
complete -c folvanta -n "not __fish_seen_subcommand_from $commands" -a downloads -d "print the entries of a book's download page"
complete -c folvanta -n "not __fish_seen_subcommand_from $commands" -a get -d "save a download entry's file, as the menus do"
complete -c folvanta -n "not __fish_seen_subcommand_from $commands" -a epub -d "convert a TXT book, or an archive holding one, to EPUB"

complete -c folvanta -l site -x -d "the site to browse, https://host[:port]"
complete -c folvanta -l ca-file -r -F -d "trust only the CA certificates in this file"
complete -c folvanta -l download-dir -x -a "(__fish_complete_directories)" -d "save picked downloads in this folder"
complete -c folvanta -l proxy -x -d "reach the site through this proxy"
complete -c folvanta -l config -r -F -d "read settings from this file"
complete -c folvanta -l no-prefetch -d "do not fetch pages ahead"
complete -c folvanta -l epub -d "also make an EPUB beside a saved TXT or an archive holding one"
complete -c folvanta -l json -d "print one JSON document (with a command)"
complete -c folvanta -s h -l help -d "show the help, then exit"
complete -c folvanta -l version -d "show versions, then exit"
complete -c folvanta -n "__fish_seen_subcommand_from list search" -l page -x -d "the page to print"
complete -c folvanta -n "__fish_seen_subcommand_from get" -l entry -x -d "the download entry to save"
complete -c folvanta -n "__fish_seen_subcommand_from epub" -F
complete -c folvanta -n "__fish_seen_subcommand_from epub" -l title -x -d "the book's title"
complete -c folvanta -n "__fish_seen_subcommand_from epub" -l author -x -d "the book's author"
complete -c folvanta -n "__fish_seen_subcommand_from epub" -l description -x -d "the book's description"
complete -c folvanta -n "__fish_seen_subcommand_from epub" -s o -l output -r -F -d "write the EPUB here, or into this folder"
complete -c folvanta -n "__fish_seen_subcommand_from epub" -l chinese -x -a "s2t t2s s2tw tw2s s2hk hk2s s2twp tw2sp t2tw tw2t t2hk hk2t" -d "convert Simplified and Traditional Chinese by phrase"
complete -c folvanta -n "__fish_seen_subcommand_from epub" -l split -x -a "volumes" -d "one EPUB per volume, or every N chapters"
complete -c folvanta -n "__fish_seen_subcommand_from epub" -l cover -r -F -d "the cover image: JPEG, PNG or GIF"
complete -c folvanta -n "__fish_seen_subcommand_from epub" -l report -d "print the conversion report on standard error"
