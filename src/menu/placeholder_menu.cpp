namespace placeholder_menu {}
